/*
 * Parses command-line words against a table of OptionSpec rows. ParseArgs walks the words in
 * order. A word that names a row takes its value inline or from the next word, passes the row's
 * check, goes to its target, and the row is recorded in given; any other word goes to rest.
 * ParseArgv runs this in Keep mode over argv and packs the kept words back into argv. IdleOptions
 * then lists the given options whose modes bits miss a mode.
 */
#include "pc/args.h"

#include "pc/runtime.h"

namespace pc {

namespace {

// The table's row for an option word ("--name" or "--name=VALUE"), or nil.
const OptionSpec* Find(std::span<const OptionSpec> table, std::string_view word) {
  // Only the text before the first '=' is compared, so "--delay=5" finds the row "--delay".
  const std::string_view name = word.substr(0, word.find('='));
  for (const OptionSpec& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace

ParsedArgs ParseArgs(std::span<const std::string> args, std::span<const OptionSpec> table,
                     UnknownOptions unknown) {
  ParsedArgs p;
  auto fail = [&](std::string message) {
    p.ok = false;
    p.error = std::move(message);
    return p;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    // With Keep the "--" itself stays in rest, ahead of what follows; with Refuse it is dropped.
    if (word == "--") {
      // Everything after it is a name, once.
      p.rest.insert(
          p.rest.end(),
          args.begin() + static_cast<ptrdiff_t>(i) + (unknown == UnknownOptions::Refuse ? 1 : 0),
          args.end());
      break;
    }
    const OptionSpec* row = Find(table, word);
    if (!row) {
      if (unknown == UnknownOptions::Refuse && word.size() > 2 && word.starts_with("--"))
        return fail(Printable(word) + ": unknown option, see --help");
      p.rest.emplace_back(word);
      continue;
    }
    const std::string name(row->name);
    std::string_view value;
    // Since Find matched the text before '=', a longer word holds "=VALUE". "--delay=" gives an
    // empty value and fails at the check below.
    const bool inline_value = word.size() > row->name.size();
    if (!row->takes_value) {
      if (inline_value) return fail(name + " takes no value");
    } else if (inline_value) {
      value = word.substr(row->name.size() + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    }
    if (row->takes_value && value.empty()) return fail(name + " needs a value");
    if (row->takes_value && row->check) {
      if (std::string why = row->check(value); !why.empty()) return fail(why);
    }
    if (row->target) row->target(value);
    p.given.push_back(row);
  }
  return p;
}

bool ParseArgv(int& argc, char** argv, std::span<const OptionSpec> table, std::string* error) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  ParsedArgs p = ParseArgs(args, table, UnknownOptions::Keep);
  if (!p.ok) {
    if (error) *error = p.error;
    return false;
  }
  // The kept words are argv's own, in order: write the pointers back.
  int out = 1;
  // Keep leaves rest as argv's own words in order, so a string match walks them. Example: prog
  // --delay 5 a gives rest {a}, and argc becomes 2.
  for (int i = 1; i < argc && out - 1 < static_cast<int>(p.rest.size()); ++i)
    if (p.rest[static_cast<size_t>(out - 1)] == argv[i]) argv[out++] = argv[i];
  argc = out;
  argv[argc] = nullptr;
  return true;
}

std::vector<std::string_view> IdleOptions(const ParsedArgs& parsed, uint32_t mode) {
  std::vector<std::string_view> idle;
  for (const OptionSpec* row : parsed.given)
    if ((row->modes & mode) == 0) idle.push_back(row->name);
  return idle;
}

}  // namespace pc

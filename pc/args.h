// The command line of both programs as a table: each option is a row (name,
// whether it takes a value, the value's check, where it goes), and one parser
// reads every group of options (the host's, the pixel display's, a
// program's) the same way: "--name=VALUE" or "--name VALUE", "--" once, and
// every argument a message quotes made printable.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct OptionSpec {
  std::string_view name = {};  // "--delay", or a short form such as "-h"
  bool takes_value = false;
  // The value's check: empty for a good value, else the message (without
  // the program's name). Nil: any value that is not empty.
  std::function<std::string(std::string_view value)> check = nullptr;
  // Stores the option: its value, or "" for an option without one.
  std::function<void(std::string_view value)> target = nullptr;
  // The program's modes in which the option does anything (a bit each, as
  // the program numbers them); the parser only reports them.
  uint32_t modes = ~0u;
};

enum class UnknownOptions : uint8_t {
  Keep,    // one group among several: other words, "--" and all after it stay in order
  Refuse,  // the whole command line: "unknown option, see --help"; "--" ends the options
};

struct ParsedArgs {
  bool ok = true;
  std::string error;  // for !ok: one line without the program's name
  // The words that are no option of the table (Refuse: without the "--").
  std::vector<std::string> rest;
  // The options given, in order, as their table rows.
  std::vector<const OptionSpec*> given;
};

// Reads args (without argument 0) against the table. A word is an option when
// it starts with "--" and names one, or is a short form of the table ("-h");
// with Refuse, any other word of "--" and a name is an unknown option, while
// a lone "-" and other words of one dash are names (a file may be called
// "-x.ans", and the show takes "?" and names as they come). A missing or empty value
// is "NAME needs a value"; an option that takes none given one is "NAME takes
// no value"; a bad value is the check's message. Every argument quoted in a
// message goes through Printable.
ParsedArgs ParseArgs(std::span<const std::string> args, std::span<const OptionSpec> table,
                     UnknownOptions unknown);

// The same over argv: the rest is written back into argv after argument 0,
// null-terminated, and argc lowered (the hosts' own groups work this way).
bool ParseArgv(int& argc, char** argv, std::span<const OptionSpec> table, std::string* error);

// The options of `given` that do nothing in `mode` (a bit of OptionSpec::modes).
std::vector<std::string_view> IdleOptions(const ParsedArgs& parsed, uint32_t mode);

}  // namespace pc

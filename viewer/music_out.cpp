/*
 * Turns the tones a drawn screen file plays into a sound file. RunMusic draws the file as the
 * viewer does and gives up when no tone has a nonzero pitch. Otherwise it renders the tones as
 * 16-bit mono samples at kSoundRate and has libsndfile encode them into a MemoryFile through the
 * virtual I/O callbacks, then writes those bytes out whole. The target's extension picks FLAC or
 * Ogg Vorbis, and any other extension gets WAV.
 */
#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "pc/file_io.h"
#include "pc/runtime.h"
#include "viewer/exports.h"
#include "viewer/files.h"

namespace viewer {

namespace {

// libsndfile's output kept in memory, so that the file is written whole or
// not at all.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  // The read and write position, which Seek may move past the end of bytes.
  sf_count_t at = 0;
};

MemoryFile& Of(void* data) {
  return *static_cast<MemoryFile*>(data);
}

sf_count_t Length(void* data) {
  return static_cast<sf_count_t>(Of(data).bytes.size());
}
sf_count_t Seek(sf_count_t offset, int whence, void* data) {
  MemoryFile& f = Of(data);
  // The offset counts from the position, the end or the start. For example, SEEK_END with offset
  // -4 on 100 bytes lands at 96.
  const sf_count_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? Length(data) : 0;
  if (base + offset < 0) return -1;
  f.at = base + offset;
  return f.at;
}
sf_count_t Read(void* ptr, sf_count_t count, void* data) {
  MemoryFile& f = Of(data);
  // Clamped so that a position at or past the end reads nothing. With 100 bytes, at 96 and count
  // 10, only 4 bytes are copied.
  const sf_count_t n = std::clamp<sf_count_t>(Length(data) - f.at, 0, count);
  if (n > 0) std::memcpy(ptr, f.bytes.data() + f.at, static_cast<size_t>(n));
  f.at += n;
  return n;
}
sf_count_t Write(const void* ptr, sf_count_t count, void* data) {
  MemoryFile& f = Of(data);
  // Writing past the end grows the buffer, and resize zero-fills any gap left by an earlier Seek
  // beyond the end.
  const auto end = static_cast<size_t>(f.at + count);
  if (end > f.bytes.size()) f.bytes.resize(end);
  std::memcpy(f.bytes.data() + f.at, ptr, static_cast<size_t>(count));
  f.at += count;
  return count;
}
sf_count_t Tell(void* data) {
  return Of(data).at;
}

int FormatOf(SoundKind kind) {
  switch (kind) {
    case SoundKind::Flac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundKind::Ogg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    default:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  }
}

// The samples as a sound file's bytes; false with libsndfile's reason.
bool EncodeSound(const std::vector<int16_t>& samples, SoundKind kind, std::vector<uint8_t>& out,
                 std::string& why) {
  MemoryFile file;
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  info.samplerate = kSoundRate;
  info.channels = 1;
  info.format = FormatOf(kind);
  SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (sound == nullptr) {
    // No handle exists after a failed open, so the reason is asked for with nullptr.
    why = sf_strerror(nullptr);
    return false;
  }
  const auto count = static_cast<sf_count_t>(samples.size());
  const bool written = sf_write_short(sound, samples.data(), count) == count;
  if (!written) why = sf_strerror(sound);
  // Closing finishes the file. Its failure is reported only when the samples were written, so an
  // earlier write error keeps its own reason.
  if (sf_close(sound) != 0 && written) {
    why = "the sound file could not be finished";
    return false;
  }
  out = std::move(file.bytes);
  return written;
}

}  // namespace

SoundKind SoundKindOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A dot followed by a slash belongs to a directory name, so "a.b/c" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return SoundKind::None;
  std::string ext = path.substr(dot + 1);
  // ASCII lowercasing, so "SONG.WAV" matches "wav".
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (ext == "wav") return SoundKind::Wav;
  if (ext == "flac") return SoundKind::Flac;
  if (ext == "ogg" || ext == "oga") return SoundKind::Ogg;
  return SoundKind::None;
}

int RunMusic(const std::string& path, const std::string& target, uint32_t delay_us,
             int8_t blink_lock, std::string& errors) {
  ScreenFile file;
  if (!LoadExportFile(path, file, errors)) return 1;
  std::string error;
  const Drawing drawing = DrawAsViewer(file.bytes, file.sauce, delay_us, blink_lock);
  // Tones of 0 Hz are silence, so a file with only those counts as having no music.
  const bool sounds = std::any_of(drawing.tones.begin(), drawing.tones.end(),
                                  [](const pc::HeadlessTone& t) { return t.hz != 0; });
  if (!sounds) {
    errors += "zevo: " + pc::Printable(path) + ": no music to write\n";
    return 1;
  }
  const std::vector<int16_t> samples = SpeakerSamples(drawing.tones, drawing.end_ms, kSoundRate);
  std::vector<uint8_t> bytes;
  if (!EncodeSound(samples, SoundKindOf(target), bytes, error) ||
      !pc::WriteWholeFile(target, bytes, {}, &error)) {
    errors += "zevo: " + pc::Printable(target) + ": " + pc::Printable(error) + "\n";
    return 1;
  }
  return 0;
}

}  // namespace viewer

// The exports beside the picture: the music as a sound file (decoded with
// libsndfile: each tone's frequency and length in samples), the drawing as
// GIF and animated PNG (decoded with giflib and, frame by frame, libpng:
// frame count, delays, the last frame against --png's picture), and the
// thumbnail as a file manager makes it through the installed thumbnailer.
#include "viewer/exports.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pc/pixels/png_file.h"
#include "render/music.h"
#include "tests/support/corpus.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "viewer/command_line.h"
#include "viewer/png_out.h"

using namespace render;

namespace viewer {
namespace {

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// ---------------------------------------------------------------------------
// Music

std::vector<int16_t> DecodeSound(const std::string& path, int& rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames));
  samples.resize(static_cast<size_t>(sf_readf_short(f, samples.data(), info.frames)));
  sf_close(f);
  rate = info.samplerate;
  return info.channels == 1 ? samples : std::vector<int16_t>{};
}

// A run of sound between silences: where it starts, its length, and its
// frequency from the rising edges it holds.
struct Tone {
  size_t start = 0, length = 0;
  double hz = 0;
};

std::vector<Tone> TonesOf(const std::vector<int16_t>& s, int rate) {
  std::vector<Tone> tones;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    Tone t{.start = i};
    std::vector<size_t> rises;
    for (; i < s.size() && s[i] != 0; ++i)
      if (i > t.start && s[i] > 0 && s[i - 1] < 0) rises.push_back(i);
    t.length = i - t.start;
    if (rises.size() > 1)
      t.hz = rate * static_cast<double>(rises.size() - 1) /
             static_cast<double>(rises.back() - rises.front());
    tones.push_back(t);
  }
  return tones;
}

// The sample a millisecond of the music starts on.
size_t SampleAt(uint64_t ms) {
  return static_cast<size_t>((ms * kSoundRate + 500) / 1000);
}

// The tone the speaker makes for a note: the timer's divisor of the note's
// frequency, counted back.
double SpeakerHz(int note) {
  const uint32_t divisor = 1193181 / NoteFreq[static_cast<size_t>(note)];
  return static_cast<double>(1193181 / divisor);
}

TEST(Music, EachToneAtItsFrequencyForItsSamples) {
  zvtest::TempDir dir("music");
  // Tempo 120, normal style (7/8 sounding): a quarter C, a dotted quarter E,
  // a quarter pause, an eighth G, in octave 3.
  const std::string file =
      WriteFile(dir.path(), "tune.ans", "Tune\x1b[MFT120L4MNO3CE.P4L8G\x0e done\r\n");
  struct Want {
    int note;  // 7 x octave + the letter's step (C 3, E 5, G 7)
    uint64_t from_ms, to_ms;
  };
  // A quarter at 120 is 500 ms, sounding 437.5 rounded to 438; the dotted
  // quarter 750, sounding 656; the pause 8 ms a beat unit x 60; the eighth
  // 250, sounding 219.
  const Want want[] = {{24, 0, 438}, {26, 500, 1156}, {28, 1730, 1949}};
  const uint64_t end_ms = 1980;
  for (const char* name : {"tune.wav", "tune.flac"}) {
    SCOPED_TRACE(name);
    std::string errors;
    const std::string out = dir.path() + "/" + name;
    ASSERT_EQ(RunMusic(file, out, 0, -1, errors), 0) << errors;
    EXPECT_EQ(errors, "");
    int rate = 0;
    const std::vector<int16_t> samples = DecodeSound(out, rate);
    EXPECT_EQ(rate, kSoundRate);
    EXPECT_EQ(samples.size(), SampleAt(end_ms));
    const std::vector<Tone> tones = TonesOf(samples, rate);
    ASSERT_EQ(tones.size(), std::size(want));
    for (size_t i = 0; i < tones.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(tones[i].start, SampleAt(want[i].from_ms));
      EXPECT_EQ(tones[i].length, SampleAt(want[i].to_ms) - SampleAt(want[i].from_ms));
      EXPECT_NEAR(tones[i].hz, SpeakerHz(want[i].note), 0.5);
    }
  }
  // Ogg Vorbis is lossy: the rate and the length are what can be checked.
  std::string errors;
  ASSERT_EQ(RunMusic(file, dir.path() + "/tune.ogg", 0, -1, errors), 0) << errors;
  int rate = 0;
  const std::vector<int16_t> ogg = DecodeSound(dir.path() + "/tune.ogg", rate);
  EXPECT_EQ(rate, kSoundRate);
  EXPECT_NEAR(static_cast<double>(ogg.size()), static_cast<double>(SampleAt(end_ms)), 64);
}

TEST(Music, TheDrawDelayMovesTheMusicAndNothingIsWrittenWithoutMusic) {
  zvtest::TempDir dir("music");
  // Ten bytes at 20 ms each come before the music starts.
  const std::string file = WriteFile(dir.path(), "late.ans", "0123456789\x1b[MFT120L4C\x0e");
  std::string errors;
  ASSERT_EQ(RunMusic(file, dir.path() + "/late.wav", 20000, -1, errors), 0) << errors;
  int rate = 0;
  const std::vector<Tone> tones = TonesOf(DecodeSound(dir.path() + "/late.wav", rate), rate);
  ASSERT_EQ(tones.size(), 1u);
  // The tenth byte's delay ends at 200 ms; the eleven bytes of the music's
  // sequence before its ^N take 20 ms each.
  EXPECT_EQ(tones[0].start, SampleAt(200 + 11 * 20));

  const std::string silent = WriteFile(dir.path(), "silent.ans", "no music here\r\n");
  errors.clear();
  EXPECT_EQ(RunMusic(silent, dir.path() + "/silent.wav", 0, -1, errors), 1);
  EXPECT_NE(errors.find("no music to write"), std::string::npos) << errors;
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/silent.wav"));
}

// ---------------------------------------------------------------------------
// Animations

struct Frames {
  std::vector<std::vector<uint8_t>> rgb;  // each width x height x 3
  std::vector<int> delays_cs;
  int width = 0, height = 0;
};

bool DecodeGif(const std::string& path, Frames& out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return false;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return false;
  }
  out.width = gif->SWidth, out.height = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    std::vector<uint8_t> rgb;
    const int pixels = image.ImageDesc.Width * image.ImageDesc.Height;
    for (int p = 0; p < pixels; ++p) {
      const GifColorType c = map->Colors[image.RasterBits[p]];
      rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
    }
    out.rgb.push_back(std::move(rgb));
    GraphicsControlBlock gcb{};
    out.delays_cs.push_back(DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK ? gcb.DelayTime : -1);
  }
  DGifCloseFile(gif, &error);
  return true;
}

uint32_t U32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
         static_cast<uint8_t>(s[at + 3]);
}

std::string Chunk(const char* type, const std::string& data) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(data.size() >> (24 - 8 * i));
  std::string body = std::string(type, 4) + data;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  out += body;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(crc >> (24 - 8 * i));
  return out;
}

bool DecodePngBytes(const std::string& bytes, std::vector<uint8_t>& rgb, int& w, int& h) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
  png.format = PNG_FORMAT_RGB;
  w = static_cast<int>(png.width), h = static_cast<int>(png.height);
  rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) != 0;
}

// An animated PNG, each frame made into a PNG of its own (its header, the
// palette and its data) and decoded by libpng; the frame control chunks'
// sequence numbers and delays checked on the way.
bool DecodeApng(const std::string& path, Frames& out) {
  const std::string file = ReadAll(path);
  if (file.size() < 8 || file.compare(1, 3, "PNG") != 0) return false;
  std::string ihdr, plte, data;
  uint32_t frames_said = 0, sequence = 0;
  bool in_frame = false;
  const auto finish = [&] {
    if (!in_frame) return true;
    const std::string png = file.substr(0, 8) + Chunk("IHDR", ihdr) + Chunk("PLTE", plte) +
                            Chunk("IDAT", data) + Chunk("IEND", "");
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!DecodePngBytes(png, rgb, w, h)) return false;
    out.width = w, out.height = h;
    out.rgb.push_back(std::move(rgb));
    data.clear();
    return true;
  };
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t size = U32(file, at);
    const std::string type = file.substr(at + 4, 4), body = file.substr(at + 8, size);
    at += 12 + size;
    if (type == "IHDR") ihdr = body;
    if (type == "PLTE") plte = body;
    if (type == "acTL") frames_said = U32(body, 0);
    if (type == "fcTL") {
      if (!finish() || U32(body, 0) != sequence++) return false;
      ihdr.replace(0, 8, body.substr(4, 8));  // the frame's width and height
      const int num = static_cast<uint8_t>(body[20]) << 8 | static_cast<uint8_t>(body[21]);
      const int den = static_cast<uint8_t>(body[22]) << 8 | static_cast<uint8_t>(body[23]);
      out.delays_cs.push_back(den == 100 ? num : -1);
      in_frame = true;
    }
    if (type == "IDAT") data += body;
    if (type == "fdAT") {
      if (U32(body, 0) != sequence++) return false;
      data += body.substr(4);
    }
  }
  return finish() && frames_said == out.rgb.size();
}

bool Decode(const std::string& path, bool gif, Frames& out) {
  return gif ? DecodeGif(path, out) : DecodeApng(path, out);
}

// --png's picture of the same file.
std::vector<uint8_t> PngPicture(const std::string& file, const std::string& dir, int& w, int& h) {
  pc::pixels::PixelArgs pixels;
  pixels.png = dir + "/still.png";
  std::string errors;
  if (RunPng(file, pixels, -1, errors) != 0) return {};
  std::vector<uint8_t> rgb;
  return DecodePngBytes(ReadAll(pixels.png), rgb, w, h) ? rgb : std::vector<uint8_t>{};
}

int Sum(const std::vector<int>& v) {
  int n = 0;
  for (int x : v) n += x;
  return n;
}

class Animation : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  }
  // Writes the animation of the file and decodes it.
  void Animate(const std::string& file, uint32_t delay_us, Frames& frames) {
    ExportArgs exports;
    (GetParam() ? exports.gif : exports.apng) = dir.path() + "/out";
    std::string errors;
    ASSERT_EQ(RunAnimation(file, exports, {}, delay_us, -1, errors), 0) << errors;
    ASSERT_TRUE(Decode(dir.path() + "/out", GetParam(), frames));
  }
  zvtest::TempDir dir{"anim"};
};

TEST_P(Animation, OneFramePerScreenChangeWithItsDelay) {
  // At 30 ms a byte: A at 0, B at 30, the colour's seven bytes change
  // nothing, C at 270, the line end moves only the cursor, D at 360, and the
  // drawing ends 30 ms later.
  const std::string file = WriteFile(dir.path(), "abcd.ans", "AB\x1b[1;31mC\r\nD");
  Frames frames;
  Animate(file, 30000, frames);
  EXPECT_EQ(frames.delays_cs, (std::vector<int>{3, 24, 9, 3}));
  EXPECT_EQ(Sum(frames.delays_cs), 39);
  int w = 0, h = 0;
  const std::vector<uint8_t> still = PngPicture(file, dir.path(), w, h);
  EXPECT_EQ(frames.width, w);
  EXPECT_EQ(frames.height, h);
  EXPECT_TRUE(frames.rgb.back() == still) << "the last frame differs from --png's picture";
  for (size_t i = 1; i < frames.rgb.size(); ++i) EXPECT_NE(frames.rgb[i], frames.rgb[i - 1]) << i;
}

TEST_P(Animation, FramesMergeToFiftyASecondAndTheDelaysAddUpToTheDrawing) {
  // 300 visible bytes at 9600 bits a second: one every 1.042 ms.
  std::string art;
  for (int i = 0; i < 300; ++i) art += static_cast<char>('A' + i % 26);
  const std::string file = WriteFile(dir.path(), "fast.ans", art);
  Frames frames;
  Animate(file, BaudDelayUs(9600), frames);
  const uint64_t drawing_ms = 300ull * BaudDelayUs(9600) / 1000;
  EXPECT_EQ(Sum(frames.delays_cs), static_cast<int>((drawing_ms + 5) / 10));
  ASSERT_GT(frames.rgb.size(), 10u);
  EXPECT_LE(frames.rgb.size(), drawing_ms / 20 + 1);
  for (size_t i = 0; i + 1 < frames.delays_cs.size(); ++i) EXPECT_GE(frames.delays_cs[i], 2) << i;
  int w = 0, h = 0;
  EXPECT_TRUE(frames.rgb.back() == PngPicture(file, dir.path(), w, h));
}

TEST_P(Animation, BlinkingCellsOfAStillPictureBlink) {
  const std::string file =
      WriteFile(dir.path(), "blink.ans", "\x1b[5;33;44mBLINK\x1b[0;36m stays\r\n");
  Frames frames;
  Animate(file, 0, frames);
  ASSERT_EQ(frames.rgb.size(), 2u);
  // The live hosts' blink: 450 ms a phase.
  EXPECT_EQ(frames.delays_cs, (std::vector<int>{45, 45}));
  int w = 0, h = 0;
  EXPECT_TRUE(frames.rgb[0] == PngPicture(file, dir.path(), w, h));
  // The second frame hides the five blinking glyphs (their background
  // stays) and nothing else.
  const int cell_w = frames.width / 80;
  for (int y = 0; y < frames.height; ++y)
    for (int x = 0; x < frames.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * frames.width + x) * 3;
      const uint8_t* shown = frames.rgb[0].data() + at;
      const uint8_t* hidden = frames.rgb[1].data() + at;
      if (x < 5 * cell_w) {
        ASSERT_EQ(hidden[0], 0x00) << x << "," << y;  // blue: VGA 0000AA
        ASSERT_EQ(hidden[2], 0xAA) << x << "," << y;
      } else {
        ASSERT_EQ(std::memcmp(shown, hidden, 3), 0) << x << "," << y;
      }
    }
  EXPECT_NE(frames.rgb[0], frames.rgb[1]);
}

INSTANTIATE_TEST_SUITE_P(GifAndApng, Animation, ::testing::Bool(),
                         [](const auto& param_info) { return param_info.param ? "Gif" : "Apng"; });

TEST(AnimationWrite, AFailedWriteLeavesNothing) {
  if (!std::filesystem::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  zvtest::TempDir dir("anim");
  const std::string file = WriteFile(dir.path(), "a.ans", "hello");
  ExportArgs exports;
  exports.gif = dir.path() + "/missing/out.gif";
  std::string errors;
  EXPECT_EQ(RunAnimation(file, exports, {}, 0, -1, errors), 1);
  EXPECT_NE(errors.find("missing/out.gif"), std::string::npos) << errors;
  EXPECT_EQ(zvtest::ReadTree(dir.path(), "/").size(), 1u);
}

// ---------------------------------------------------------------------------
// Thumbnails

// The installed thumbnailer's command with a file manager's %i, %o and %s,
// the program named as installed replaced by the one built.
std::string ThumbnailerCommand(const std::string& in, const std::string& out, int size) {
  std::ifstream entry(ZV_SOURCE_DIR "/packaging/zevo.thumbnailer");
  std::string line, exec;
  while (std::getline(entry, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  if (exec.rfind("zevo ", 0) != 0) return "";
  std::string command = zvtest::Quote(ZV_ZEVO);
  for (size_t i = 4; i < exec.size(); ++i) {
    if (exec[i] == '%' && i + 1 < exec.size()) {
      const char code = exec[++i];
      command += code == 'i'   ? zvtest::Quote(in)
                 : code == 'o' ? zvtest::Quote(out)
                 : code == 's' ? std::to_string(size)
                               : std::string("%") + code;
    } else {
      command += exec[i];
    }
  }
  return command;
}

TEST(Thumbnail, TheThumbnailerMakesTheTopOfThePictureAtItsSize) {
  if (!std::filesystem::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  zvtest::TempDir dir("thumb");
  // A name a file manager may well hand over: it starts with a dash.
  const std::string screen = (zvtest::kCorpus / "ansi/ansilove__cl_-al05.ans").string();
  std::string art;
  for (int row = 0; row < 100; ++row)
    art += "\x1b[4" + std::to_string(row % 8) + "m" + std::string(80, ' ');
  const std::string generated = WriteFile(dir.path(), "-tall.ans", art);
  struct Case {
    std::string file;
    int size;
    int width, height;  // of the thumbnail
  };
  const Case cases[] = {
      // 720 pixels wide, 100 rows of 16: the top 720 x 720 to 128 x 128.
      {generated, 128, 128, 128},
      {generated, 256, 256, 256},
      // An 80 x 25 screen, 720 x 400, keeps its shape: 128 x 71.
      {screen, 128, 128, 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " at " + std::to_string(c.size));
    if (!std::filesystem::exists(c.file)) continue;
    const std::string out = dir.path() + "/thumb.png";
    const std::string command = ThumbnailerCommand(c.file, out, c.size);
    ASSERT_NE(command, "");
    const zvtest::ShellResult r = zvtest::RunShell(command + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodePngBytes(ReadAll(out), rgb, w, h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    if (c.file == generated) {
      // Row colours 0-7, 16 pixels each: a 720-pixel top has 45 rows, so
      // the thumbnail's first line is black and a line at 1/45 of the way
      // down (row 1) red.
      const uint8_t* top = rgb.data();
      EXPECT_EQ(top[0] + top[1] + top[2], 0);
      const uint8_t* second = rgb.data() + static_cast<size_t>(h * 3 / 90 * w) * 3;
      EXPECT_EQ(second[0], 0xAA);
      EXPECT_EQ(second[1], 0x00);
    }
  }
}

TEST(Thumbnail, TheMimeTypesBuildADatabase) {
  if (zvtest::RunShell("command -v update-mime-database >/dev/null").status != 0)
    GTEST_SKIP() << "no update-mime-database";
  zvtest::TempDir dir("mime");
  std::filesystem::create_directories(dir.path() + "/packages");
  std::filesystem::copy_file(ZV_SOURCE_DIR "/packaging/zevotron-mime.xml",
                             dir.path() + "/packages/zevotron.xml");
  const zvtest::ShellResult r = zvtest::RunShell(
      "XDG_DATA_DIRS=" + zvtest::Quote(std::filesystem::path(dir.path()).parent_path().string()) +
      " update-mime-database " + zvtest::Quote(dir.path()) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  // Every type the thumbnailer names is defined.
  std::ifstream entry(ZV_SOURCE_DIR "/packaging/zevo.thumbnailer");
  std::string line, types;
  while (std::getline(entry, line))
    if (line.rfind("MimeType=", 0) == 0) types = line.substr(9);
  ASSERT_NE(types, "");
  for (size_t at = 0, semi; (semi = types.find(';', at)) != std::string::npos; at = semi + 1)
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + types.substr(at, semi - at) + ".xml"))
        << types.substr(at, semi - at);
}

// ---------------------------------------------------------------------------
// The command line

TEST(ExportArgs, WhatGoesTogether) {
  struct Case {
    std::vector<std::string> args;
    uint32_t run;         // 0: refused
    const char* message;  // part of the refusal
  };
  const Case cases[] = {
      {{"--music=a.wav", "f.ans"}, kRunMusic, ""},
      {{"--music=a.FLAC", "--baud=2400", "f.ans"}, kRunMusic, ""},
      {{"--music=a.mp3", "f.ans"}, 0, "--music writes a .wav, .flac or .ogg file"},
      {{"--music=a.wav"}, 0, "--music needs one screen file"},
      {{"--gif=a.gif", "--apng=a.png", "--delay=5", "f.ans"}, kRunAnimation, ""},
      {{"--gif=a.gif", "--font=x.psf", "--cell-width=8", "f.ans"}, kRunAnimation, ""},
      {{"--gif=a.gif", "f.ans", "g.ans"}, 0, "--gif and --apng needs one screen file"},
      {{"--gif=a.gif", "--music=a.wav", "f.ans"}, 0, "each go alone"},
      {{"--gif=a.gif", "--aspect", "f.ans"}, 0, "--aspect does nothing with --gif and --apng"},
      {{"--thumbnail=128", "f.ans", "t.png"}, kRunThumbnail, ""},
      {{"--thumbnail=128", "f.ans"}, 0, "--thumbnail needs a screen file and the picture"},
      {{"--thumbnail=8", "f.ans", "t.png"}, 0, "--thumbnail wants a size in pixels from 16"},
      {{"--thumbnail=128", "--delay=5", "f.ans", "t.png"}, 0, "--delay does nothing"},
      {{"--png=x.png", "--music=a.wav", "f.ans"}, 0, "each go alone"},
      {{"--print", "--gif=a.gif", "f.ans"}, 0, "each go alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    ZevoArgs z;
    std::string error;
    const bool ok = ParseZevoArgs(c.args, z, error);
    EXPECT_EQ(ok, c.run != 0) << error;
    if (ok)
      EXPECT_EQ(RunOf(z), c.run);
    else
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace viewer

// The tone stream: time-stamped speaker changes rendered at their own samples,
// with the device's calls simulated (ideal, jittered, slow, stalled).
#include "pc/hostkit/tone_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace pc::hostkit {
namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 480;
constexpr uint64_t kMs = 1000000;
constexpr uint64_t kLatency = 20 * kMs;

// A run of sound (non-zero samples) or of silence in a rendered stream.
struct Span {
  bool sound;
  size_t start;
  size_t length;
};

std::vector<Span> Runs(const std::vector<int16_t>& samples) {
  std::vector<Span> runs;
  for (size_t i = 0; i < samples.size(); ++i) {
    bool sound = samples[i] != 0;
    if (runs.empty() || runs.back().sound != sound)
      runs.push_back({sound, i, 1});
    else
      ++runs.back().length;
  }
  return runs;
}

std::vector<Span> Tones(const std::vector<int16_t>& samples) {
  std::vector<Span> tones;
  for (const Span& r : Runs(samples))
    if (r.sound) tones.push_back(r);
  return tones;
}

// The staccato example's changes from t0: 16 notes of 13 ms each 15 ms
// (tempo 255, sixty-fourth notes, normal articulation), C of octave 3.
std::vector<StampedTone> Staccato(uint64_t t0) {
  std::vector<StampedTone> changes;
  for (uint64_t i = 0; i < 16; ++i) {
    changes.push_back({t0 + i * 15 * kMs, 262});
    changes.push_back({t0 + i * 15 * kMs + 13 * kMs, 0});
  }
  return changes;
}

// Plays changes through a renderer whose device calls back at the given
// times: before each call, the changes stamped up to that time are queued,
// as the emulation would have made them by then.
struct Player {
  ToneRenderer renderer{kRate, kLatency};
  ToneQueue queue;
  std::vector<int16_t> out;

  void Play(const std::vector<StampedTone>& changes, const std::vector<uint64_t>& calls) {
    size_t next = 0;
    std::vector<int16_t> buf(kBuffer);
    for (uint64_t t : calls) {
      while (next < changes.size() && changes[next].host_ns <= t)
        ASSERT_TRUE(queue.Push(changes[next++]));
      renderer.Render(buf.data(), kBuffer, t, queue);
      out.insert(out.end(), buf.begin(), buf.end());
    }
  }
};

// Calls every 10 ms (times a device rate factor) from start, with a jitter
// of up to `jitter` either way, from a fixed pseudo-random sequence.
std::vector<uint64_t> Calls(uint64_t start, int count, double slow = 1.0, uint64_t jitter = 0) {
  std::vector<uint64_t> calls;
  uint32_t seed = 12345;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    double j =
        jitter ? (static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1) * static_cast<double>(jitter)
               : 0;
    calls.push_back(start + static_cast<uint64_t>(i * 10 * kMs * slow + j));
  }
  return calls;
}

TEST(ToneStream, EveryChangeAtItsSample) {
  // The device's calls fall anywhere between the changes, not on their times.
  uint64_t t0 = 5000 * kMs + 3700000;
  Player p;
  p.Play(Staccato(t0), Calls(t0 - 37 * kMs, 40));
  std::vector<Span> tones = Tones(p.out);
  ASSERT_EQ(tones.size(), 16u);
  // Sample 0 is the first call: a change at t sounds at (t - call + latency).
  size_t first = static_cast<size_t>((37 + 20) * kMs * kRate / 1000000000);
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].start, first + i * 720) << "tone " << i;  // 15 ms apart
    EXPECT_EQ(tones[i].length, 624u) << "tone " << i;            // 13 ms
  }
  EXPECT_EQ(p.renderer.late_changes(), 0u);
  // The wave itself: 262 Hz is 183.2 samples a period, 91 or 92 high.
  std::vector<size_t> edges;
  for (size_t i = tones[0].start + 1; i < tones[0].start + tones[0].length; ++i)
    if ((p.out[i] > 0) != (p.out[i - 1] > 0)) edges.push_back(i);
  ASSERT_GE(edges.size(), 3u);
  size_t half = edges[1] - edges[0];
  EXPECT_TRUE(half == 91 || half == 92) << half;
}

TEST(ToneStream, SameChangesAtAnyBufferSize) {
  // A device may ask for other amounts than it was opened with.
  uint64_t t0 = 1000 * kMs;
  auto changes = Staccato(t0);
  ToneRenderer a(kRate, kLatency), b(kRate, kLatency);
  ToneQueue qa, qb;
  for (auto& c : changes) {
    qa.Push(c);
    qb.Push(c);
  }
  std::vector<int16_t> out_a, out_b, buf(960);
  for (int i = 0; i < 30; ++i) {
    a.Render(buf.data(), 480, t0 + i * 10 * kMs, qa);
    out_a.insert(out_a.end(), buf.begin(), buf.begin() + 480);
  }
  for (int i = 0; i < 15; ++i) {
    b.Render(buf.data(), 960, t0 + i * 20 * kMs, qb);
    out_b.insert(out_b.end(), buf.begin(), buf.end());
  }
  EXPECT_EQ(out_a, out_b);
}

TEST(ToneStream, JitteryDeviceKeepsTheRhythm) {
  // Calls up to 3 ms off their times, and a device 1 % slower than nominal
  // as the host clock sees it (a paced file writer): after the clock has
  // settled, notes keep their length in the device's samples, nothing is late.
  uint64_t start = 100000 * kMs;
  uint64_t t0 = start + 3000 * kMs;  // three seconds of silence to settle
  Player p;
  p.Play(Staccato(t0), Calls(start, 330, 1.01, 3 * kMs));
  std::vector<Span> tones = Tones(p.out);
  ASSERT_EQ(tones.size(), 16u);
  for (const Span& t : tones) EXPECT_NEAR(static_cast<double>(t.length), 624 / 1.01, 6);
  std::vector<Span> runs = Runs(p.out);
  for (size_t i = 2; i + 1 < runs.size(); i += 2)
    EXPECT_NEAR(static_cast<double>(runs[i].length), 96 / 1.01, 6);
  EXPECT_EQ(p.renderer.late_changes(), 0u);
}

TEST(ToneStream, DelayStaysConstantOverALongRun) {
  // A device 0.3 % fast: ten minutes later a change still sounds the same
  // time after it was made. The device plays sample k at start + k * period.
  uint64_t start = 1000 * kMs;
  double period = 1e9 / kRate / 1.003;
  ToneRenderer r(kRate, kLatency);
  ToneQueue q;
  std::vector<int16_t> buf(kBuffer);
  auto delay_of_change_at = [&](uint64_t call_index, uint64_t at) {
    q.Push({at, 440});
    q.Push({at + 5 * kMs, 0});
    for (uint64_t i = call_index;; ++i) {
      uint64_t t = start + static_cast<uint64_t>(static_cast<double>(i * kBuffer) * period);
      r.Render(buf.data(), kBuffer, t, q);
      for (int k = 0; k < kBuffer; ++k)
        if (buf[static_cast<size_t>(k)] != 0) {
          double played = static_cast<double>(start) +
                          static_cast<double>(i * kBuffer + static_cast<uint64_t>(k)) * period;
          // Finish the note so the next measurement starts from silence.
          for (int n = 0; n < 3; ++n)
            r.Render(buf.data(), kBuffer, t + static_cast<uint64_t>((n + 1) * kBuffer * period), q);
          return std::pair{played - static_cast<double>(at), i + 4};
        }
    }
  };
  // Silence until the first measurement, two seconds in.
  uint64_t i = 0;
  for (; i < 200; ++i)
    r.Render(buf.data(), kBuffer,
             start + static_cast<uint64_t>(static_cast<double>(i * kBuffer) * period), q);
  auto [early, next] = delay_of_change_at(i, start + 2000 * kMs);
  for (i = next; i < 60000; ++i)
    r.Render(buf.data(), kBuffer,
             start + static_cast<uint64_t>(static_cast<double>(i * kBuffer) * period), q);
  uint64_t at = start + static_cast<uint64_t>(static_cast<double>(i * kBuffer) * period) + 3 * kMs;
  auto [late, unused] = delay_of_change_at(i, at);
  (void)unused;
  EXPECT_NEAR(early, static_cast<double>(kLatency), 2e5);  // within 0.2 ms
  EXPECT_NEAR(late, early, 1e5);
  EXPECT_EQ(r.late_changes(), 0u);
}

TEST(ToneStream, LateChangeSoundsAtOnceWithoutPilingUp) {
  // A change handed over after its sample was made sounds at the start of the
  // next buffer; changes after it are at their own samples again.
  uint64_t t0 = 1000 * kMs;
  ToneRenderer r(kRate, kLatency);
  ToneQueue q;
  std::vector<int16_t> out, buf(kBuffer);
  auto render = [&](uint64_t t) {
    r.Render(buf.data(), kBuffer, t, q);
    out.insert(out.end(), buf.begin(), buf.end());
  };
  for (int i = 0; i < 10; ++i) render(t0 + i * 10 * kMs);
  q.Push({t0 + 50 * kMs, 440});  // due at 70 ms, handed over at 100 ms
  render(t0 + 100 * kMs);
  q.Push({t0 + 112 * kMs, 0});
  q.Push({t0 + 115 * kMs, 440});
  q.Push({t0 + 118 * kMs, 0});
  for (int i = 11; i < 20; ++i) render(t0 + i * 10 * kMs);
  EXPECT_EQ(r.late_changes(), 1u);
  std::vector<Span> tones = Tones(out);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].start, 10u * kBuffer);                         // at once
  EXPECT_EQ(tones[0].length, 132u * kRate / 1000 - 10u * kBuffer);  // to its end at 112 + 20 ms
  EXPECT_EQ(tones[1].start, 135u * kRate / 1000);
  EXPECT_EQ(tones[1].length, 3u * kRate / 1000);
}

TEST(ToneStream, StalledDeviceKeepsTheNotes) {
  // The audio thread held up for 80 ms in the middle of the tune (a busy
  // machine); the device goes on from there. The notes after the stall keep
  // their lengths and spacing: the stream catches up slowly instead of
  // dropping the changes made meanwhile.
  uint64_t start = 1000 * kMs;
  uint64_t t0 = start + 2000 * kMs;
  std::vector<uint64_t> calls = Calls(start, 205);
  std::vector<uint64_t> after = Calls(calls.back() + 90 * kMs, 100);
  calls.insert(calls.end(), after.begin(), after.end());
  Player p;
  p.Play(Staccato(t0), calls);
  std::vector<Span> tones = Tones(p.out);
  ASSERT_EQ(tones.size(), 16u);
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(tones[i].length), 624, 4) << "tone " << i;
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(tones[i].start - tones[i - 1].start), 720, 4) << "tone " << i;
    }
  }
  EXPECT_EQ(p.renderer.late_changes(), 0u);
}

TEST(ToneStream, RestartAfterAPause) {
  // The device stopped for seconds: its next call starts the clock afresh, so
  // a change made just before sounds the latency after it.
  ToneRenderer r(kRate, kLatency);
  ToneQueue q;
  std::vector<int16_t> buf(kBuffer);
  for (int i = 0; i < 20; ++i) r.Render(buf.data(), kBuffer, 1000 * kMs + i * 10 * kMs, q);
  r.Restart();
  uint64_t t = 9000 * kMs;
  q.Push({t, 440});
  r.Render(buf.data(), kBuffer, t + 2 * kMs, q);
  std::vector<Span> runs = Runs(buf);
  ASSERT_EQ(runs.size(), 1u);  // 20 ms after the change: past this buffer
  r.Render(buf.data(), kBuffer, t + 12 * kMs, q);
  runs = Runs(buf);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].start, 8u * kRate / 1000);  // at 20 ms, from a call at 12 ms
  EXPECT_EQ(r.late_changes(), 0u);
}

TEST(ToneStream, StampsAreTheProgramsTime) {
  constexpr uint64_t kUs = 1000;
  constexpr uint64_t d = 5000 * kMs;  // the deadline of the wait before the change
  struct Case {
    const char* what;
    bool reached;        // the wait ended at its deadline, not by input
    uint64_t end;        // when the host returned from the wait
    uint64_t host_work;  // the host's own work since
    uint64_t now;        // when the change was made
    uint64_t stamp;
  } cases[] = {
      {"woken late", true, d + 3 * kMs, 0, d + 3 * kMs + 10 * kUs, d + 10 * kUs},
      {"frame drawn since", true, d + 1 * kMs, 4 * kMs, d + 5 * kMs + 7 * kUs, d + 7 * kUs},
      {"deadline already past", true, d + 12 * kMs, 0, d + 12 * kMs, d},
      {"later than delays catch up", true, d + 25 * kMs, 0, d + 25 * kMs + 400 * kUs, d + 25 * kMs},
      {"wait ended by input", false, d + 1 * kMs, 0, d + 2 * kMs + 300 * kUs, d + 2 * kMs},
  };
  for (const Case& c : cases) {
    ToneStamper stamper;
    stamper.WaitEnded(d, c.end, c.reached);
    stamper.AddHostWork(c.host_work);
    EXPECT_EQ(stamper.Stamp(c.now), c.stamp) << c.what;
  }
  // Never backwards: a change right after one stamped later than the clock.
  ToneStamper stamper;
  stamper.WaitEnded(d, d, true);
  EXPECT_EQ(stamper.Stamp(d + 500 * kUs), d + 500 * kUs);
  stamper.WaitEnded(d - 1 * kMs, d + 600 * kUs, true);  // a delay that caught up
  EXPECT_EQ(stamper.Stamp(d + 600 * kUs), d + 500 * kUs);
}

TEST(ToneStream, QueueKeepsOrderAcrossThreadsAndRefusesWhenFull) {
  ToneQueue q;
  for (size_t i = 0; i < ToneQueue::kCapacity; ++i) ASSERT_TRUE(q.Push({i, 1}));
  EXPECT_FALSE(q.Push({0, 2}));
  for (size_t i = 0; i < ToneQueue::kCapacity; ++i) {
    ASSERT_NE(q.Front(), nullptr);
    EXPECT_EQ(q.Front()->host_ns, i);
    q.Pop();
  }
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(q.Front(), nullptr);

  constexpr uint64_t kCount = 20000;
  std::thread producer([&] {
    for (uint64_t i = 0; i < kCount;)
      if (q.Push({i, static_cast<uint32_t>(i)})) ++i;
  });
  uint64_t expected = 0;
  bool in_order = true;
  while (expected < kCount) {
    if (const StampedTone* c = q.Front()) {
      in_order &= c->host_ns == expected && c->hz == static_cast<uint32_t>(expected);
      q.Pop();
      ++expected;
    }
  }
  producer.join();
  EXPECT_TRUE(in_order);
}

}  // namespace
}  // namespace pc::hostkit

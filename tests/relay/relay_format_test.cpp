// The relay without a broker: BROKER URLs, the message layout, the late
// joiner's records and the subscriber's ordering.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "records/shadow_screens.h"
#include "relay/broker_options.h"
#include "relay/late_join_state.h"
#include "relay/message.h"
#include "relay/sequencer.h"
#include "support/record_fakes.h"
#include "tools/race_feed/demo.h"

namespace relay {
namespace {

using namespace std::string_literals;

// Every byte value, the awkward ones (zero, TAB, CR, LF, backslash, 0x80-0xFF) included.
std::string AllBytes() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) {
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// ---- BROKER and its options ----

TEST(BrokerUrl, HostsPortsUsersAndTls) {
  struct Case {
    std::string url;
    bool tls;
    std::string user;
    std::string host;
    int port;
  };
  const Case cases[] = {
      {"mqtt://broker.example", false, "", "broker.example", 1883},
      {"mqtts://broker.example", true, "", "broker.example", 8883},
      {"mqtt://10.0.0.9:11883", false, "", "10.0.0.9", 11883},
      {"mqtts://alice@broker.example:9883/", true, "alice", "broker.example", 9883},
      {"mqtt://[::1]:1884", false, "", "::1", 1884},
      {"mqtt://[fe80::1]", false, "", "fe80::1", 1883},
  };
  for (const Case& c : cases) {
    BrokerOptions options;
    std::string error;
    ASSERT_TRUE(ParseBrokerUrl(c.url, options, error)) << c.url << ": " << error;
    EXPECT_EQ(options.tls, c.tls) << c.url;
    EXPECT_EQ(options.user, c.user) << c.url;
    EXPECT_EQ(options.host, c.host) << c.url;
    EXPECT_EQ(options.port, c.port) << c.url;
  }
  BrokerOptions options;
  std::string error;
  ASSERT_TRUE(ParseBrokerUrl("mqtts://alice@[::1]:9883", options, error));
  EXPECT_EQ(options.Url(), "mqtts://alice@[::1]:9883");
}

TEST(BrokerUrl, WrongBrokersAndOptionsAreRefusedWithAReason) {
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {"broker.example", "mqtt://[USER@]HOST"},
      {"http://broker.example", "mqtt://[USER@]HOST"},
      {"mqtt://", "no host"},
      {"mqtt://:1883", "no host"},
      {"mqtt://host:0", "a port is 1..65535"},
      {"mqtt://host:65536", "a port is 1..65535"},
      {"mqtt://host:", "a port is 1..65535"},
      {"mqtt://host:18x3", "a port is 1..65535"},
      {"mqtt://alice:secret@host", "no password in BROKER"},
      {"mqtt://@host", "empty user name"},
      {"mqtt://host/topic", "bad host name"},
      {"mqtt://[::1", "without"},
      {"mqtt://[::1]x", "after"},
  };
  for (const Case& c : cases) {
    BrokerOptions options;
    std::string error;
    EXPECT_FALSE(ParseBrokerUrl(c.url, options, error)) << c.url;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.url << " -> " << error;
  }
  BrokerOptions options;
  for (const char* topic : {"", "a/+/b", "a/#", "a/"}) {
    EXPECT_NE(SetBrokerOption(options, "--topic", topic), "") << topic;
  }
  EXPECT_EQ(SetBrokerOption(options, "--topic", "venue/track"), "");
  EXPECT_EQ(options.topic, "venue/track");
  options.cafile = "ca.crt";
  EXPECT_NE(BrokerOptionsProblem(options).find("mqtts://"), std::string::npos);
  options.tls = true;
  options.password_file = "pw";
  EXPECT_NE(BrokerOptionsProblem(options).find("user name"), std::string::npos);
  options.user = "alice";
  EXPECT_EQ(BrokerOptionsProblem(options), "");
}

// ---- Messages ----

TEST(Message, RecordLayoutIsAsDocumented) {
  RecordMessage message;
  message.session = 0x0102030405060708ULL;
  message.sequence = 0x1112131415161718ULL;
  message.port_index = 1;
  message.sender = SenderAddress("10.0.0.5");
  message.received_us = 0x2122232425262728LL;
  message.bytes = "{tt}+\0x"s;
  const std::string encoded = EncodeRecord(message);
  const std::string expected =
      "\x01\x01\x01\x00"
      "\x0a\x00\x00\x05"
      "\x01\x02\x03\x04\x05\x06\x07\x08"
      "\x11\x12\x13\x14\x15\x16\x17\x18"
      "\x21\x22\x23\x24\x25\x26\x27\x28"
      "{tt}+\0x"s;
  EXPECT_EQ(encoded, expected);
  const auto decoded = DecodeRecord(encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->session, message.session);
  EXPECT_EQ(decoded->sequence, message.sequence);
  EXPECT_EQ(decoded->port_index, 1);
  EXPECT_EQ(SenderText(decoded->sender), "10.0.0.5");
  EXPECT_EQ(decoded->received_us, message.received_us);
  EXPECT_EQ(decoded->bytes, message.bytes);
}

TEST(Message, RecordsOfEveryLengthRoundTripAndStrangersAreRefused) {
  for (const std::string& bytes : {""s, AllBytes(), std::string(1024, '\xff')}) {
    RecordMessage message;
    message.sequence = 7;
    message.bytes = bytes;
    const auto decoded = DecodeRecord(EncodeRecord(message));
    ASSERT_TRUE(decoded) << bytes.size();
    EXPECT_EQ(decoded->bytes, bytes);
  }
  RecordMessage message;
  message.sequence = 1;
  const std::string good = EncodeRecord(message);
  auto changed = [&](std::size_t at, char value) {
    std::string copy = good;
    copy[at] = value;
    return copy;
  };
  const std::string strangers[] = {
      good.substr(0, kHeaderSize - 1),  // short
      changed(0, 2),                    // a later version
      changed(1, 2),                    // a snapshot on the record topic
      changed(2, 2),                    // no third port
      changed(3, 1),                    // the reserved byte set
      changed(3, '\x80'),
      changed(23, 0),                 // sequence 0
      good + std::string(1025, 'x'),  // longer than a datagram
  };
  for (const std::string& payload : strangers) {
    EXPECT_FALSE(DecodeRecord(payload)) << payload.size();
  }
}

TEST(Message, SnapshotsRoundTripAndBrokenOnesAreRefused) {
  std::vector<std::string> encoded;
  for (std::uint64_t sequence : {3, 9, 12}) {
    RecordMessage message;
    message.session = 42;
    message.sequence = sequence;
    message.bytes = "{sprintf}+" + std::to_string(sequence) + "\0\xfe"s;
    encoded.push_back(EncodeRecord(message));
  }
  const std::vector<std::string_view> views(encoded.begin(), encoded.end());
  const std::string payload = EncodeSnapshot(42, 15, 1000, views);
  const auto snapshot = DecodeSnapshot(payload);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->session, 42u);
  EXPECT_EQ(snapshot->valid_up_to, 15u);
  ASSERT_EQ(snapshot->records.size(), 3u);
  EXPECT_EQ(snapshot->records[2].sequence, 12u);
  EXPECT_EQ(snapshot->records[2].bytes, "{sprintf}+12\0\xfe"s);
  EXPECT_TRUE(DecodeSnapshot(EncodeSnapshot(42, 0, 0, {})));

  EXPECT_FALSE(DecodeSnapshot(payload.substr(0, payload.size() - 1)));
  EXPECT_FALSE(DecodeSnapshot(payload + "x"));
  EXPECT_FALSE(DecodeSnapshot(EncodeSnapshot(42, 10, 0, views))) << "a record beyond valid_up_to";
  EXPECT_FALSE(DecodeSnapshot(EncodeSnapshot(43, 15, 0, views))) << "another session's record";
  EXPECT_FALSE(DecodeSnapshot(EncodeSnapshot(42, 15, 0, {views[1], views[0]}))) << "out of order";
  for (const std::size_t reserved : {2, 3}) {
    std::string copy = payload;
    copy[reserved] = 1;
    EXPECT_FALSE(DecodeSnapshot(copy)) << "reserved byte " << reserved;
  }
  // Bigger than the late-join state can ever be: refused before reading on.
  std::string many = EncodeSnapshot(42, 15, 0, {});
  many[4] = '\x7f';
  EXPECT_FALSE(DecodeSnapshot(many + std::string(kMaxSnapshotBytes, '\0')));
  std::vector<std::string> full;
  for (std::uint64_t sequence = 1; sequence <= kMaxSnapshotRecords + 1; ++sequence) {
    RecordMessage message;
    message.session = 42;
    message.sequence = sequence;
    message.bytes = std::string(kMaxRecordBytes, 'x');
    full.push_back(EncodeRecord(message));
  }
  std::vector<std::string_view> full_views(full.begin(), full.end());
  EXPECT_FALSE(DecodeSnapshot(EncodeSnapshot(42, full.size(), 0, full_views)));
  full_views.pop_back();
  const std::string largest = EncodeSnapshot(42, full.size(), 0, full_views);
  EXPECT_EQ(largest.size(), kMaxSnapshotBytes);
  EXPECT_TRUE(DecodeSnapshot(largest));
}

TEST(Message, PositionsRoundTripAndStrangersAreRefused) {
  const std::string good = EncodePosition({0x0102030405060708ULL, 77, 10000});
  EXPECT_EQ(good.substr(0, 8), "\x01\x03\0\0\0\0\0\0"s);
  const auto position = DecodePosition(good);
  ASSERT_TRUE(position);
  EXPECT_EQ(position->session, 0x0102030405060708ULL);
  EXPECT_EQ(position->last_sequence, 77u);
  EXPECT_EQ(position->lost, 10000u);
  EXPECT_FALSE(DecodeRecord(good)) << "a reader of records alone ignores it";
  for (std::size_t at = 0; at < 8; ++at) {
    std::string copy = good;
    copy[at] = static_cast<char>(copy[at] + 1);
    EXPECT_FALSE(DecodePosition(copy)) << "byte " << at;
  }
  EXPECT_FALSE(DecodePosition(good + "x"));
  EXPECT_FALSE(DecodePosition(good.substr(0, kHeaderSize - 1)));
}

// ---- The late joiner's records ----

// Records of every family, chosen so that lines overwrite one another, clears
// and headings come often, records set several families, positions fall
// outside the grids, and some hold a zero byte.
class RecordMaker {
 public:
  explicit RecordMaker(unsigned seed) : random_(seed) {}

  std::string Next() {
    switch (Below(16)) {
      case 0:
        return Below(4) == 0 ? "{heartbeat}+{tt}+{clr}+" : "{heartbeat}+";
      case 1:
        return Below(3) == 0 ? "{scratch}+{clr}+{tt}+{clr}+"
                             : "{scratch}+{title}" + Word() + "{time}" + Word();
      case 2:
      case 3:
        return "{scratch}+{list}" + Position(50) + "{rank}" + Word() + "{name}" + Word();
      case 4:
        return "{qdtype}+{data}," + Word() + "," + Word() + ",";
      case 5:
        return "{sprintf}+{title}" + Word() + "{r1}" + Word() +
               (Below(2) == 0 ? "{ptsrace}+{standings}" + Position(59) + "{name}" + Word() : "");
      case 6:
        return "{ptsrace}+{clr}+";
      case 7:
      case 8:
        return "{ptsrace}+{standings}" + Position(59) + "{rnk}" + Word() + "{name}" + Word();
      case 9:
        return "{ptsrace}+{sprint}" + Position(30) + "{sname}" + Word() + "{name1}" + Word() +
               "{pts1}" + Word();
      case 10:
        return Below(2) == 0 ? "{tt}+{clr}+" : "{tt}+{clr_racers}+";
      case 11:
        return "{tt}+{standings}" + Position(99) + "{name}" + Word() + "{score}" + Word();
      case 12:
        return "{tt}+{tick-hit}x" + Panel() + "{name}" + Word() + "{time}" + Word() + "{ltg1}" +
               Word();
      case 13:
        return "{tt}+{audit}x" + Panel() + "{n1}" + Word() + "{d2}" + Word();
      case 14:
        return "{tt}+{standings}" + Position(99) + "{name}" + Word() + "\0{clr}+"s;
      default:
        return "no family " + Word();
    }
  }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  // Mostly the first few rows, so lines overwrite one another; now and then
  // just outside the grid.
  std::string Position(int rows) {
    const int roll = Below(10);
    return std::to_string(roll == 0 ? rows : roll == 1 ? -1 : Below(4));
  }
  std::string Panel() {
    const char* panels[] = {"{crs}0{stack}0", "{crs}1{stack}1", "{crs}0{stack}1", ""};
    return panels[Below(4)];
  }
  std::string Word() { return "w" + std::to_string(++words_); }

  std::mt19937 random_;
  int words_ = 0;
};

struct Fed {
  std::uint32_t sender;
  std::string bytes;
};

// The screens after `records`, as the screen's own rules leave them.
std::vector<std::string> ScreensAfter(const std::vector<std::string>& records) {
  RecordsFixture screens;
  for (const std::string& record : records) {
    screens.Dispatch(std::string_view(record.c_str()));  // up to the first zero byte
  }
  return ::Snapshot(screens.data);
}

// Fills a late-join state with `feed`; its records are decoded again.
// What each record wrote comes from the record rules themselves, run on
// screens no window shows, as the venue's relay runs them.
std::vector<RecordMessage> LateJoinRecords(const std::vector<Fed>& feed, LateJoinState& state) {
  ShadowScreens venue;
  for (std::size_t i = 0; i < feed.size(); ++i) {
    RecordMessage message;
    message.sequence = i + 1;
    message.sender = feed[i].sender;
    message.bytes = feed[i].bytes;
    state.Add(message.sequence, message.sender, venue.Take(message.bytes), EncodeRecord(message));
  }
  std::vector<RecordMessage> records;
  for (const std::string_view encoded : state.Records()) {
    records.push_back(*DecodeRecord(encoded));
  }
  return records;
}

TEST(LateJoinState, ReplayingItGivesTheScreensTheWholeFeedGave) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    RecordMaker maker(seed);
    std::vector<Fed> feed;
    for (int i = 0; i < 400; ++i) {
      feed.push_back({seed % 3 == 0 && i % 2 == 1 ? 0x0a000006u : 0x0a000005u, maker.Next()});
    }
    std::vector<std::string> all;
    for (const Fed& fed : feed) {
      all.push_back(fed.bytes);
    }
    LateJoinState state;
    const std::vector<RecordMessage> kept = LateJoinRecords(feed, state);
    EXPECT_EQ(state.ValidUpTo(), feed.size());
    EXPECT_LT(kept.size(), feed.size() / 2) << "seed " << seed;

    // A subscriber joining now.
    std::vector<std::string> replay;
    for (const RecordMessage& record : kept) {
      replay.push_back(record.bytes);
    }
    ASSERT_EQ(ScreensAfter(replay), ScreensAfter(all)) << "seed " << seed;

    // A subscriber that showed the first n records, then lost track.
    for (std::size_t shown : {feed.size() / 3, feed.size() - 5}) {
      std::vector<std::string> resumed(all.begin(), all.begin() + static_cast<long>(shown));
      for (const RecordMessage& record : kept) {
        if (record.sequence > shown) {
          resumed.push_back(record.bytes);
        }
      }
      ASSERT_EQ(ScreensAfter(resumed), ScreensAfter(all)) << "seed " << seed << " from " << shown;
    }

    // A subscriber whose listening address accepts one sender only.
    for (const std::uint32_t sender : {0x0a000005u, 0x0a000006u}) {
      std::vector<std::string> from_sender;
      std::vector<std::string> replay_from_sender;
      for (const Fed& fed : feed) {
        if (fed.sender == sender) {
          from_sender.push_back(fed.bytes);
        }
      }
      for (const RecordMessage& record : kept) {
        if (record.sender == sender) {
          replay_from_sender.push_back(record.bytes);
        }
      }
      ASSERT_EQ(ScreensAfter(replay_from_sender), ScreensAfter(from_sender))
          << "seed " << seed << " sender " << sender;
    }
  }
}

TEST(LateJoinState, TheDemoEveningKeepsFewRecordsAndEndsOnTheSameScreens) {
  std::vector<Fed> feed;
  std::vector<std::string> all;
  for (const auto& entry : race_feed::DemoSession()) {
    feed.push_back({0x0a000005u, entry.record});
    all.push_back(entry.record);
  }
  LateJoinState state;
  std::vector<std::string> replay;
  for (const RecordMessage& record : LateJoinRecords(feed, state)) {
    replay.push_back(record.bytes);
  }
  EXPECT_EQ(ScreensAfter(replay), ScreensAfter(all));
  // Bounded by the screens' slots, in the sender's view and the whole one.
  EXPECT_LE(state.Size(), static_cast<std::size_t>(part::kCount));
  EXPECT_LT(state.Size(), all.size() / 4);
}

// ---- The subscriber's order ----

class SequencerTest : public ::testing::Test {
 protected:
  using Clock = Sequencer::Clock;

  static RecordMessage Live(std::uint64_t sequence, std::uint64_t session = 1) {
    RecordMessage message;
    message.session = session;
    message.sequence = sequence;
    message.bytes = "r" + std::to_string(sequence);
    return message;
  }
  static Snapshot Snap(std::uint64_t valid_up_to, std::vector<std::uint64_t> sequences,
                       std::uint64_t session = 1) {
    Snapshot snapshot{session, valid_up_to, 0, {}};
    for (std::uint64_t sequence : sequences) {
      snapshot.records.push_back(Live(sequence, session));
    }
    return snapshot;
  }

  Clock::time_point now_ = Clock::now();
  std::vector<std::string> shown_;
  Sequencer sequencer_{100, [this](const RecordMessage& m) {
                         shown_.push_back(std::to_string(m.session) + ":" + m.bytes);
                       }};
};

TEST_F(SequencerTest, AJoinerStartsFromTheSnapshotMergedWithTheLiveRecordsThatWaited) {
  sequencer_.Connected(false, now_);
  EXPECT_TRUE(sequencer_.WantsSnapshot(now_));
  for (std::uint64_t sequence : {3, 4, 5, 6}) {
    sequencer_.TakeLive(Live(sequence), now_);
  }
  EXPECT_TRUE(shown_.empty()) << "live records wait for the snapshot";
  sequencer_.TakeSnapshot(Snap(4, {2, 4}), now_);
  EXPECT_EQ(shown_, (std::vector<std::string>{"1:r2", "1:r3", "1:r4", "1:r5", "1:r6"}));
  EXPECT_FALSE(sequencer_.WantsSnapshot(now_ + Sequencer::kSettleTime));
  sequencer_.TakeLive(Live(6), now_);
  sequencer_.TakeLive(Live(5), now_);
  sequencer_.TakeLive(Live(7), now_);
  EXPECT_EQ(shown_.back(), "1:r7");
  EXPECT_EQ(shown_.size(), 6u) << "duplicates dropped";
  EXPECT_EQ(sequencer_.Missed(), 0u) << "joining late misses nothing";
}

TEST_F(SequencerTest, AGapWaitsForASnapshotThatCoversIt) {
  sequencer_.Connected(false, now_);
  sequencer_.TakeSnapshot(Snap(0, {}), now_);
  sequencer_.TakeLive(Live(1), now_);
  sequencer_.TakeLive(Live(2), now_);
  sequencer_.TakeLive(Live(5), now_);
  EXPECT_TRUE(sequencer_.WantsSnapshot(now_));
  sequencer_.TakeSnapshot(Snap(3, {3}), now_);  // older than the gap
  EXPECT_EQ(shown_.size(), 2u);
  sequencer_.TakeLive(Live(7), now_);
  sequencer_.TakeSnapshot(Snap(6, {3, 6}), now_);
  EXPECT_EQ(shown_, (std::vector<std::string>{"1:r1", "1:r2", "1:r3", "1:r5", "1:r6", "1:r7"}));
  EXPECT_EQ(sequencer_.Missed(), 1u) << "4 never shown";
  EXPECT_FALSE(sequencer_.WantsSnapshot(now_ + Sequencer::kSettleTime));
}

TEST_F(SequencerTest, WithoutASnapshotWaitingGivesUpAndCountsTheHoles) {
  sequencer_.Connected(false, now_);
  for (std::uint64_t sequence : {1, 2, 5, 4}) {
    sequencer_.TakeLive(Live(sequence), now_);
  }
  sequencer_.Tick(now_ + Sequencer::kSnapshotWait / 2);
  EXPECT_TRUE(shown_.empty());
  sequencer_.Tick(now_ + Sequencer::kSnapshotWait);
  EXPECT_EQ(shown_, (std::vector<std::string>{"1:r1", "1:r2", "1:r4", "1:r5"}));
  EXPECT_EQ(sequencer_.Missed(), 1u);
  EXPECT_FALSE(sequencer_.WantsSnapshot(now_));
}

TEST_F(SequencerTest, AJoinerTakesANewerSnapshotWhileItsSubscriptionSettles) {
  sequencer_.Connected(false, now_);
  sequencer_.TakeSnapshot(Snap(0, {}), now_);
  // Records 1 and 2 went out before the live subscription was in place.
  sequencer_.TakeSnapshot(Snap(2, {1, 2}), now_ + Sequencer::kSettleTime / 2);
  EXPECT_EQ(shown_, (std::vector<std::string>{"1:r1", "1:r2"}));
  EXPECT_EQ(sequencer_.Missed(), 0u);
  sequencer_.TakeLive(Live(3), now_);
  sequencer_.TakeSnapshot(Snap(4, {4}), now_ + Sequencer::kSettleTime);
  EXPECT_EQ(shown_.size(), 3u) << "settled: only a gap asks for a snapshot";
}

TEST_F(SequencerTest, ANewPublisherRunIsTakenUpOnceItGoesOnAndAnOldOneIsIgnored) {
  sequencer_.Connected(false, now_);
  sequencer_.TakeSnapshot(Snap(1, {1}), now_);
  sequencer_.TakeLive(Live(2), now_);
  sequencer_.TakeLive(Live(1, 2), now_);  // the publisher restarted
  EXPECT_FALSE(sequencer_.WantsSnapshot(now_ + Sequencer::kSettleTime))
      << "one record proves nothing";
  sequencer_.TakeLive(Live(2, 2), now_);
  EXPECT_TRUE(sequencer_.WantsSnapshot(now_ + Sequencer::kSettleTime));
  EXPECT_EQ(sequencer_.Restarts(), 1u);
  sequencer_.TakeSnapshot(Snap(1, {1}, 2), now_);
  sequencer_.TakeLive(Live(3, 1), now_);  // late, from the old run
  sequencer_.TakeLive(Live(3, 2), now_);
  EXPECT_EQ(shown_, (std::vector<std::string>{"1:r1", "1:r2", "2:r1", "2:r2", "2:r3"}));
}

TEST_F(SequencerTest, AReconnectionWaitsOnlyWhenTheBrokerLostTheSession) {
  sequencer_.Connected(false, now_);
  sequencer_.TakeSnapshot(Snap(2, {1, 2}), now_);
  sequencer_.Connected(true, now_);
  EXPECT_FALSE(sequencer_.WantsSnapshot(now_ + Sequencer::kSettleTime));
  sequencer_.TakeLive(Live(3), now_);
  sequencer_.Connected(false, now_);
  EXPECT_TRUE(sequencer_.WantsSnapshot(now_));
  sequencer_.TakeLive(Live(6), now_);
  sequencer_.TakeSnapshot(Snap(5, {2, 5}), now_);
  EXPECT_EQ(shown_, (std::vector<std::string>{"1:r1", "1:r2", "1:r3", "1:r5", "1:r6"}));
  EXPECT_EQ(sequencer_.Missed(), 1u);
}

TEST_F(SequencerTest, WaitingRecordsBeyondTheLimitAreCounted) {
  Sequencer small(3, [this](const RecordMessage& m) { shown_.push_back(m.bytes); });
  small.Connected(false, now_);
  for (std::uint64_t sequence = 1; sequence <= 5; ++sequence) {
    small.TakeLive(Live(sequence), now_);
  }
  EXPECT_EQ(small.Held(), 3u);
  EXPECT_EQ(small.Missed(), 2u);
  small.TakeSnapshot(Snap(2, {1, 2}), now_);
  EXPECT_EQ(shown_, (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5"}));
}

}  // namespace
}  // namespace relay

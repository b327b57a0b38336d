// The sender of the page's actions against an element of the test's own: the order kept through a full
// element queue, every action answered exactly once however often its answer comes, and what an element
// that went had taken answered lost while what waited goes to the next one, with the page's history.

#include "host/source/action_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/processes.h"

namespace {

using namespace std::chrono_literals;
using host::ActionChannel;
using testing_support::Eventually;

frame::PageAction Update(const std::string& text) {
    frame::PageAction action;
    action.verb = frame::Verb::Update;
    action.text = text;
    return action;
}

frame::PageAction Verb(frame::Verb verb) {
    frame::PageAction action;
    action.verb = verb;
    return action;
}

// An element that takes up to `room` actions unanswered, and a page that answers them when the test says.
class FakeChannel final : public ActionChannel {
public:
    explicit FakeChannel(std::size_t room = 1024) : m_room(room) {}

    AskResult Ask(const std::string& line) override {
        std::lock_guard lock(m_mutex);
        if (!m_refusing.empty() && line.starts_with(m_refusing))
            return {AskEnd::kRefused, 0, "no such thing"};
        if (m_gone) return {AskEnd::kUnreachable, 0, {}};
        if (m_waiting.size() >= m_room) {
            ++m_full;
            return {AskEnd::kFull, 0, {}};
        }
        m_lines.push_back(line);
        m_waiting.push_back({++m_lastId, line.substr(0, line.find(' '))});
        return {AskEnd::kTaken, m_lastId, {}};
    }
    std::optional<std::vector<frame::ActionAnswer>> AnswersAfter(std::uint64_t after) override {
        std::lock_guard lock(m_mutex);
        ++m_fetched;
        std::vector<frame::ActionAnswer> kept;
        for (const frame::ActionAnswer& answer : m_kept)
            if (answer.id > after) kept.push_back(answer);
        return kept;
    }
    std::vector<frame::ActionAnswer> TakeTold() override {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_told, {});
    }
    void OnTold(std::function<void()> wake) override {
        std::lock_guard lock(m_mutex);
        m_wake = std::move(wake);
    }

    // The page answers the `count` oldest actions done, told `times` times each (0: kept, never told).
    void AnswerOldest(std::size_t count, int times = 1) {
        std::lock_guard lock(m_mutex);
        for (; count > 0 && !m_waiting.empty(); --count) {
            const frame::ActionAnswer answer =
                frame::MakeAnswer(m_waiting.front().id, m_waiting.front().verb, frame::AnswerStatus::Done);
            m_waiting.pop_front();
            m_kept.push_back(answer);
            for (int told = 0; told < times; ++told) m_told.push_back(answer);
        }
        if (m_wake) m_wake();
    }
    // Every answer kept so far told once more, as a signal that comes late.
    void TellKeptAgain() {
        std::lock_guard lock(m_mutex);
        m_told.insert(m_told.end(), m_kept.begin(), m_kept.end());
        if (m_wake) m_wake();
    }
    // An answer to an action the element asked itself.
    void TellLoad(std::uint64_t id) {
        std::lock_guard lock(m_mutex);
        m_told.push_back(frame::MakeAnswer(id, frame::kLoadVerb, frame::AnswerStatus::Failed, "no graphic"));
        m_told.push_back(m_told.back());
        if (m_wake) m_wake();
    }
    void Refuse(std::string prefix) {
        std::lock_guard lock(m_mutex);
        m_refusing = std::move(prefix);
    }
    void Go() {
        std::lock_guard lock(m_mutex);
        m_gone = true;
    }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::size_t Waiting() const {
        std::lock_guard lock(m_mutex);
        return m_waiting.size();
    }
    int Full() const {
        std::lock_guard lock(m_mutex);
        return m_full;
    }
    int Fetched() const {
        std::lock_guard lock(m_mutex);
        return m_fetched;
    }

private:
    struct Taken {
        std::uint64_t id;
        std::string verb;
    };
    const std::size_t m_room;
    mutable std::mutex m_mutex;
    std::uint64_t m_lastId = 0;
    std::deque<Taken> m_waiting;
    std::vector<frame::ActionAnswer> m_kept;
    std::vector<frame::ActionAnswer> m_told;
    std::vector<std::string> m_lines;
    std::function<void()> m_wake;
    std::string m_refusing;
    bool m_gone = false;
    int m_full = 0;
    int m_fetched = 0;
};

// The answers the sender handed on, by the number of their action.
class Answers {
public:
    host::ActionSender::Answered Sink() {
        return [this](std::uint64_t number, const frame::ActionAnswer& answer) {
            std::lock_guard lock(m_mutex);
            m_got.emplace_back(number, answer);
        };
    }
    std::vector<std::pair<std::uint64_t, frame::ActionAnswer>> Got() const {
        std::lock_guard lock(m_mutex);
        return m_got;
    }
    std::size_t Count() const { return Got().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::uint64_t, frame::ActionAnswer>> m_got;
};

TEST(ActionSender, KeepsTheOrderThroughAFullElementAndAnswersEachActionOnce) {
    Answers answers;
    host::ActionSender sender(answers.Sink());
    auto channel = std::make_shared<FakeChannel>(8);
    sender.Attach(channel);
    // A page that takes its time: a few answers at a go, each told twice.
    std::jthread page([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            channel->AnswerOldest(3, 2);
            std::this_thread::sleep_for(1ms);
        }
    });
    constexpr int kActions = 3000;
    for (int k = 1; k <= kActions; ++k)
        ASSERT_EQ(sender.Put(Update(std::to_string(k)), {}), static_cast<std::uint64_t>(k));
    ASSERT_TRUE(Eventually([&] { return answers.Count() >= kActions; }, 30s)) << answers.Count();
    page.request_stop();
    page.join();

    const std::vector<std::string> lines = channel->Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kActions));
    for (int k = 0; k < kActions; ++k) ASSERT_EQ(lines[k], "update " + std::to_string(k + 1));
    EXPECT_GT(channel->Full(), 0) << "the element's queue never filled: nothing was retried";
    const auto got = answers.Got();
    EXPECT_EQ(got.size(), static_cast<std::size_t>(kActions));
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].first, k + 1);
        EXPECT_EQ(got[k].second.id, k + 1);
    }
    EXPECT_EQ(sender.Counts().done, static_cast<std::uint64_t>(kActions));
    EXPECT_EQ(sender.Counts().failed, 0u);
}

TEST(ActionSender, AnAnswerThatIsNeverToldIsFetchedOnceAndTheElementsOwnAreNotCounted) {
    Answers answers;
    host::ActionSender sender(answers.Sink());
    auto channel = std::make_shared<FakeChannel>();
    sender.Attach(channel);
    ASSERT_TRUE(sender.TryPut(Verb(frame::Verb::Next)));
    ASSERT_TRUE(sender.TryPut(Verb(frame::Verb::Reload)));
    ASSERT_TRUE(Eventually([&] { return channel->Waiting() == 2; }));
    channel->TellLoad(100);
    // Kept by the element, never told: the sender asks for the kept answers after a while.
    channel->AnswerOldest(2, 0);
    ASSERT_TRUE(Eventually([&] { return answers.Count() == 3; }, 10s));
    EXPECT_GE(channel->Fetched(), 1);
    // Told after all: nothing more. An action answered after them shows they have been read.
    channel->TellKeptAgain();
    ASSERT_TRUE(sender.TryPut(Verb(frame::Verb::Stop)));
    ASSERT_TRUE(Eventually([&] { return channel->Waiting() == 1; }));
    channel->AnswerOldest(1);
    ASSERT_TRUE(Eventually([&] { return answers.Count() >= 4; }));

    const auto got = answers.Got();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].first, 3u);
    EXPECT_EQ(got[0].first, 0u);
    EXPECT_EQ(got[0].second.action, frame::kLoadVerb);
    EXPECT_EQ(got[1].first, 1u);
    EXPECT_EQ(got[2].first, 2u);
    EXPECT_EQ(sender.Counts().done, 3u);
    EXPECT_EQ(sender.Counts().failed, 0u);
}

TEST(ActionSender, ARefusalIsAnsweredAndTheNextActionGoesOn) {
    Answers answers;
    host::ActionSender sender(answers.Sink());
    auto channel = std::make_shared<FakeChannel>();
    channel->Refuse("call");
    sender.Attach(channel);
    frame::PageAction call = Verb(frame::Verb::Call);
    call.name = "titles.show";
    ASSERT_TRUE(sender.TryPut(call));
    ASSERT_TRUE(sender.TryPut(Verb(frame::Verb::Next)));
    ASSERT_TRUE(Eventually([&] { return channel->Waiting() == 1; }));
    channel->AnswerOldest(1);
    ASSERT_TRUE(Eventually([&] { return answers.Count() == 2; }));
    const auto got = answers.Got();
    EXPECT_EQ(got[0].first, 1u);
    EXPECT_EQ(got[0].second.status, frame::AnswerStatus::Refused);
    EXPECT_EQ(got[0].second.statusMessage, "no such thing");
    EXPECT_EQ(got[1].first, 2u);
    EXPECT_EQ(got[1].second.status, frame::AnswerStatus::Done);
    EXPECT_EQ(sender.Counts().done, 1u);
    EXPECT_EQ(sender.Counts().failed, 1u);
}

// What the last element took and did not answer is lost; what it could not be sent, and what came while
// there was none, goes to the next one; the history holds what the last one took.
TEST(ActionSender, AnElementThatGoesLosesWhatItTookAndTheNextGetsWhatWaits) {
    Answers answers;
    host::ActionSender sender(answers.Sink(), R"({"name":"Jane"})");
    auto first = std::make_shared<FakeChannel>();
    sender.Attach(first);
    ASSERT_TRUE(sender.TryPut(Update(R"({"name":"John"})")));
    ASSERT_TRUE(sender.TryPut(Verb(frame::Verb::Play)));
    ASSERT_TRUE(sender.TryPut(Verb(frame::Verb::Next)));
    ASSERT_TRUE(Eventually([&] { return first->Waiting() == 3; }));
    first->AnswerOldest(1);
    ASSERT_TRUE(Eventually([&] { return answers.Count() == 1; }));
    first->Go();
    ASSERT_TRUE(sender.TryPut(Verb(frame::Verb::Stop)));  // finds the server gone: not sent

    const nlohmann::json history = nlohmann::json::parse(sender.Detach("the server has gone"));
    ASSERT_TRUE(sender.TryPut(Verb(frame::Verb::Reload)));  // between elements
    ASSERT_TRUE(Eventually([&] { return answers.Count() == 3; }));
    auto got = answers.Got();
    for (std::size_t k : {1u, 2u}) {
        EXPECT_EQ(got[k].first, k + 1);
        EXPECT_EQ(got[k].second.status, frame::AnswerStatus::Lost);
        EXPECT_EQ(got[k].second.statusMessage, "the server has gone");
    }
    const frame::TitleHistory kept = frame::TitleHistory::FromBegin(history);
    EXPECT_EQ(kept.Data(), R"({"name":"John"})");
    EXPECT_TRUE(kept.Playing());

    auto second = std::make_shared<FakeChannel>();
    sender.Attach(second);
    ASSERT_TRUE(Eventually([&] { return second->Waiting() == 2; }));
    EXPECT_EQ(second->Lines(), (std::vector<std::string>{"stop", "reload"}));
    second->AnswerOldest(2);
    ASSERT_TRUE(Eventually([&] { return answers.Count() == 5; }));
    got = answers.Got();
    EXPECT_EQ(got[3].first, 4u);
    EXPECT_EQ(got[4].first, 5u);
    EXPECT_EQ(sender.Counts().done, 3u);
    EXPECT_EQ(sender.Counts().failed, 2u);
}

TEST(ActionSender, AFullQueueRefusesTheClockAndHoldsAReaderUntilThereIsRoomOrItStops) {
    host::ActionSender sender({});
    for (std::size_t k = 0; k < host::ActionSender::kMaxQueued; ++k)
        ASSERT_TRUE(sender.TryPut(Verb(frame::Verb::Next)));
    EXPECT_FALSE(sender.TryPut(Verb(frame::Verb::Next)));

    std::stop_source stop;
    std::optional<std::uint64_t> put{0};
    std::thread reader([&] { put = sender.Put(Verb(frame::Verb::Next), stop.get_token()); });
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
    reader.join();
    EXPECT_FALSE(put);

    // An element that takes them makes room.
    std::thread waiting([&] { put = sender.Put(Verb(frame::Verb::Next), {}); });
    sender.Attach(std::make_shared<FakeChannel>());
    waiting.join();
    EXPECT_EQ(put, host::ActionSender::kMaxQueued + 1);
}

}  // namespace

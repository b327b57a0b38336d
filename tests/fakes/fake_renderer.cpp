// A stand-in for the renderer that needs no browser: it takes the renderer's command line, opens the
// region by name and paints a picture whose every pixel names its own place, through the real writer.
//   --paints=N   paints N pictures (default 1), then exits 0; with --stay it then waits to be ended.
//   --alternate  paints whole pictures of alternating colours as fast as it can until it is ended.
//   --hold-lock  takes the frame lock and keeps it until it is ended.
//   --exit=N     ends at once with exit code N, before it opens anything.
//   --idle       waits to be ended before it opens anything, as a renderer whose engine is still starting.
// Action messages on standard input are answered as the renderer answers them (see Answer below). With
// FAKE_RENDERER_ACTIONS naming a file, each is also appended to it as one line (its JSON as it came), as soon
// as it is whole. Started by the plug-in it gets nothing but the renderer's command line: a page address of
// the form "fake:OPTION,OPTION" (for example "fake:paints=3,stay") then gives the same options without the
// dashes.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/action_answer.h"
#include "common/frame_region.h"
#include "common/message_framer.h"
#include "common/page_action.h"
#include "common/renderer_command_line.h"
#include "platform/kernel/shared_memory.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/output/frame_render_handler.h"
#include "tests/support/view_picture.h"

namespace {

// The switches, and the options the page address carries, as "--option" arguments.
std::vector<std::string> Options(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    const std::string url = frame::SwitchValue(arguments, "url");
    if (url.starts_with("fake:")) {
        std::string_view options = std::string_view(url).substr(5);
        while (!options.empty()) {
            const std::size_t comma = options.find(',');
            arguments.push_back("--" + std::string(options.substr(0, comma)));
            options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
        }
    }
    return arguments;
}

// Answers one action on standard input (a socket when the element started us) as the renderer does, by
// its id: "dispose" with {"disposed": true}; begin with the load's answer when it asks for one; a call of
// "fail" as failed (status 500, "fail was asked to"), a call of "refuse" as refused, a call of "silent"
// never; every other action as done.
void Answer(const nlohmann::json& action) {
    if (!action.is_object()) return;
    const std::string name = action.value("action", "");
    nlohmann::json answer;
    if (name == "dispose") {
        answer = {{"disposed", true}};
    } else {
        const char* key = name == "begin" ? "load" : frame::kActionIdField;
        if (!action.contains(key) || !action[key].is_number_unsigned()) return;
        const std::string called = name == "call" ? action.value("name", "") : "";
        if (called == "silent") return;
        frame::AnswerStatus status = frame::AnswerStatus::Done;
        std::string message;
        if (called == "fail") status = frame::AnswerStatus::Failed, message = "fail was asked to";
        if (called == "refuse") status = frame::AnswerStatus::Refused, message = "refuse was asked to";
        answer = {{"answer",
                   frame::AnswerJson(frame::MakeAnswer(action[key].get<std::uint64_t>(),
                                                       name == "begin" ? "load" : name, status, message))}};
    }
    const std::string framed = frame::FramedMessage(answer.dump());
    (void)!write(STDIN_FILENO, framed.data(), framed.size());
}

// Reads the element's action messages until the input ends; with `file`, each is appended to it as one
// line.
void ReadActions(const char* file) {
    frame::MessageFramer framer([file](std::string message) {
        if (file != nullptr) {
            if (std::FILE* out = std::fopen(file, "ab")) {
                std::fwrite(message.data(), 1, message.size(), out);
                std::fputc('\n', out);
                std::fclose(out);
            }
        }
        Answer(nlohmann::json::parse(message, nullptr, false));
    });
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0 || !framer.Feed({buffer, static_cast<std::size_t>(got)})) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::thread(ReadActions, std::getenv("FAKE_RENDERER_ACTIONS")).detach();
    const std::vector<std::string> arguments = Options(argc, argv);
    const std::string regionName = frame::SwitchValue(arguments, "regionname");
    if (frame::SwitchValue(arguments, "url").empty()) return 0;
    if (const std::string code = frame::SwitchValue(arguments, "exit"); !code.empty())
        return frame::ParseAtoi(code);
    if (std::find(arguments.begin(), arguments.end(), "--idle") != arguments.end()) pause();
    try {
        platform::SharedMemory memory = platform::SharedMemory::Open(regionName);
        const auto length =
            static_cast<std::uint32_t>(frame::ParseAtoi(frame::SwitchValue(arguments, "fifo-size")));
        platform::MappedView view(memory, length);

        auto frameLock = platform::InterprocessMutex::TryOpen(frame::FrameLockName(regionName));
        renderer::FrameRenderHandler handler(view.Data(), view.Length(), frameLock ? &*frameLock : nullptr);
        auto browser = std::make_shared<engine::fake::FakeBrowser>(frame::SwitchValue(arguments, "url"));
        engine::Rect rect;
        handler.GetViewRect(browser, rect);
        const auto picture = testing_support::MakeViewPicture(rect.width, rect.height);

        auto has = [&](const char* flag) {
            return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
        };
        if (has("--hold-lock")) {
            if (!frameLock || !frameLock->LockFor(std::chrono::seconds(5))) return 4;
            std::puts("locked");
            std::fflush(stdout);
            pause();
        }
        if (has("--alternate")) {
            std::vector<std::uint32_t> colours[2] = {
                std::vector<std::uint32_t>(picture.size(), testing_support::kAlternateColours[0]),
                std::vector<std::uint32_t>(picture.size(), testing_support::kAlternateColours[1])};
            // A breath between paints: a writer that takes the lock again the instant it lets it go would
            // starve the reader, which no renderer painting at a display's rate does.
            for (unsigned k = 0;; ++k) {
                handler.OnPaint(browser, engine::PaintElementType::View, {}, colours[k & 1].data(),
                                rect.width, rect.height);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        const std::string paints = frame::SwitchValue(arguments, "paints");
        const int count = paints.empty() ? 1 : frame::ParseAtoi(paints);
        for (int k = 0; k < count; ++k)
            handler.OnPaint(browser, engine::PaintElementType::View, {}, picture.data(), rect.width,
                            rect.height);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fake_renderer: %s\n", error.what());
        return 3;
    }
    for (const std::string& argument : arguments)
        if (argument == "--stay") pause();
    return 0;
}

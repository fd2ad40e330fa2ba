// tl-invoke: runs one host command through the program's own dispatcher and command table, as
// the page would, without a window.
//
//   tl-invoke <command> ['<json args>']     (args from standard input when not given; {} if empty)
//
// Each event is printed as one JSON line {"event": name, "payload": …}, then the result as one
// JSON line. A rejected call prints its rejection value and exits with 1; a usage error with 2.
// The folders are the program's: set XDG_CONFIG_HOME / XDG_CACHE_HOME / XDG_DATA_HOME to move them.
#include <unistd.h>

#include <cstdio>
#include <future>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>

#include "common/command.hpp"
#include "lib/commands.hpp"
#include "lib/dispatcher.hpp"
#include "platform/task_runtime.hpp"

namespace {

class PrintingEvents : public trelluna::EventSink {
public:
    void emit(const std::string& event, trelluna::Json payload) override {
        trelluna::Json line = trelluna::Json::object();
        line["event"] = event;
        line["payload"] = std::move(payload);
        std::lock_guard lock(mu_);
        std::cout << line.dump(-1, ' ', false, trelluna::Json::error_handler_t::replace) << '\n'
                  << std::flush;
    }

private:
    std::mutex mu_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: tl-invoke <command> ['<json args>']\n");
        return 2;
    }
    std::string text;
    if (argc == 3) {
        text = argv[2];
    } else if (!isatty(STDIN_FILENO)) {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    trelluna::Json args = trelluna::Json::object();
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
        args = trelluna::Json::parse(text, nullptr, false);
        if (args.is_discarded() || !args.is_object()) {
            std::fprintf(stderr, "tl-invoke: the arguments must be one JSON object\n");
            return 2;
        }
    }

    trelluna::TaskRuntime runtime;
    PrintingEvents events;
    trelluna::Dispatcher dispatcher(runtime, events);
    trelluna::register_commands(dispatcher);

    std::promise<trelluna::Outcome> settled;
    auto outcome_future = settled.get_future();
    dispatcher.dispatch(argv[1], std::move(args),
                        [&settled](trelluna::Outcome o) { settled.set_value(std::move(o)); });
    trelluna::Outcome outcome = outcome_future.get();
    runtime.drain();
    std::cout << outcome.value.dump(-1, ' ', false, trelluna::Json::error_handler_t::replace)
              << '\n'
              << std::flush;
    return outcome.ok ? 0 : 1;
}

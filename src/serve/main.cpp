// sheetcleave-serve: answers HTTP requests on the loopback interface with exactly
// the answers the desktop window's asset handler gives, so that the built page
// can be opened in any browser and tested in Chromium.
//
//   sheetcleave-serve [--port N]
//
// It answers 404 to the routes of files handed to the window, which a browser
// has no way to hand it: a file chosen in the browser is read there, and its
// pictures are decoded by the document library.
//
// When it is ready it prints one line, its address, to standard output. It
// serves until SIGINT or SIGTERM and then stops with status 0. It only ever
// binds 127.0.0.1.

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/handed_files.hpp"
#include "app/written_files.hpp"
#include "assets/embedded_asset_table.hpp"
#include "assets/request_handler.hpp"

namespace {

struct Request {
    std::string target;  // the request target as the client sent it
    bool started = false;
};

struct Server {
    std::optional<sheetcleave::AssetRequestHandler> handler;
};

// Keeps the raw request target: the library would otherwise percent-decode the
// path and split off the query before we see it.
void* keepTarget(void*, const char* uri, struct MHD_Connection*) {
    auto* request = new Request;
    request->target = uri ? uri : "";
    return request;
}

void forgetTarget(void*, struct MHD_Connection*, void** context, enum MHD_RequestTerminationCode) {
    delete static_cast<Request*>(*context);
    *context = nullptr;
}

// Decoding is the asset handler's job.
size_t leaveEscaped(void*, struct MHD_Connection*, char* text) { return std::strlen(text); }

// The files handed to the desktop window, and the downloads it takes in
// pieces, have no counterpart here: a browser's page makes a Blob instead.
bool isHandedFileRoute(std::string_view target) {
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    return path == sheetcleave::kHandedFilesPath || path == sheetcleave::kDroppedFilesPath ||
           path == sheetcleave::kChosenFilePath || path.starts_with(sheetcleave::kHandedPath) ||
           sheetcleave::parseWrittenTarget(path).has_value();
}

sheetcleave::AssetResponse respond(const Server& server, Request& request) {
    if (isHandedFileRoute(request.target)) {
        return {404, "Not Found", {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}}, {}};
    }
    return server.handler->answer(server.handler->origin() + request.target);
}

MHD_Result answer(void* closure, struct MHD_Connection* connection, const char*, const char*, const char*,
                  const char*, size_t* uploadSize, void** context) {
    auto* server = static_cast<Server*>(closure);
    auto* request = static_cast<Request*>(*context);
    if (!request) return MHD_NO;
    if (!request->started) {
        request->started = true;
        return MHD_YES;
    }
    // No route reads a body: one is read and dropped.
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    auto* body = new std::vector<std::uint8_t>;
    sheetcleave::AssetResponse reply;
    try {
        reply = respond(*server, *request);
        *body = std::move(reply.body);
    } catch (...) {
        delete body;
        return MHD_NO;
    }
    // A page file is megabytes (the library's WebAssembly module): the
    // response sends the vector itself and lets it go when sent.
    struct ResponseDeleter {
        void operator()(struct MHD_Response* r) const { MHD_destroy_response(r); }
    };
    std::unique_ptr<struct MHD_Response, ResponseDeleter> response(
        MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), body->data(), [](void* kept) { delete static_cast<std::vector<std::uint8_t>*>(kept); },
            body));
    if (!response) {
        delete body;
        return MHD_NO;
    }
    for (const auto& [name, value] : reply.headers) {
        if (MHD_add_response_header(response.get(), name.c_str(), value.c_str()) != MHD_YES) return MHD_NO;
    }
    return MHD_queue_response(connection, static_cast<unsigned>(reply.status), response.get());
}

std::optional<unsigned short> parsePort(int argc, char** argv) {
    unsigned short port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            unsigned parsed = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (ec != std::errc() || end != value.data() + value.size() || parsed > 65535) return std::nullopt;
            port = static_cast<unsigned short>(parsed);
        } else {
            return std::nullopt;
        }
    }
    return port;
}

}  // namespace

int main(int argc, char** argv) {
    const auto port = parsePort(argc, argv);
    if (!port) {
        std::cerr << "usage: sheetcleave-serve [--port N]\n";
        return 2;
    }

    // The stop signals are taken by sigwait below, never by a handler; block them
    // before any server thread exists so that every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Bind first, so that the origin (which names the bound port) is known
    // before the first request can arrive.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(*port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int reuse = 1;
    socklen_t length = sizeof address;
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::cerr << "sheetcleave-serve: cannot listen on 127.0.0.1:" << *port << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    const unsigned boundPort = ntohs(address.sin_port);

    Server server;
    server.handler.emplace(sheetcleave::embeddedAssetTable(), "http://127.0.0.1:" + std::to_string(boundPort));
    struct MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_SUPPRESS_DATE_NO_CLOCK, 0, nullptr,
        nullptr, &answer, &server,
        MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_URI_LOG_CALLBACK, &keepTarget, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, &forgetTarget, nullptr, MHD_OPTION_UNESCAPE_CALLBACK, &leaveEscaped, nullptr,
        MHD_OPTION_END);
    if (!daemon) {
        std::cerr << "sheetcleave-serve: cannot start serving on 127.0.0.1:" << boundPort << "\n";
        return 1;
    }

    std::printf("http://127.0.0.1:%u/\n", boundPort);
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    MHD_stop_daemon(daemon);
    return 0;
}

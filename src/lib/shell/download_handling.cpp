#include "shell/download_handling.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/download_message.hpp"
#include "app/handed_files.hpp"
#include "protocol/strings.hpp"
#include "shell/callback_guard.hpp"

namespace sheetcleave::shell {
namespace {

constexpr char kStateKey[] = "sheetcleave-download";

struct DownloadState {
    std::shared_ptr<const DownloadReport> report;
    std::filesystem::path folder;
    std::filesystem::path temporary;
    std::string fileName = downloadFileName("");
    // The address downloaded, which the page is told with the outcome.
    std::string address;
    // Set once the download cannot be saved; the first reason found is the one told.
    std::optional<std::string> failure;

    void fail(std::string reason) {
        if (!failure) failure = std::move(reason);
    }
};

std::string addressOf(WebKitDownload* download) {
    const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
    return address ? address : "";
}

DownloadState* stateOf(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

void discardTemporary(DownloadState& state) noexcept {
    if (!state.temporary.empty()) {
        // The error_code overload does not throw when the removal fails, which would end the
        // process in this noexcept function. Clearing the path makes a second call do nothing, as
        // when finished follows failed.
        std::error_code ignored;
        std::filesystem::remove(state.temporary, ignored);
        state.temporary.clear();
    }
}

// Points the download at a new temporary file in the downloads folder, or
// gives why it cannot.
std::optional<std::string> chooseDestination(WebKitDownload* download, DownloadState& state) {
    state.folder = downloadsFolder();
    if (g_mkdir_with_parents(state.folder.c_str(), 0755) != 0) {
        const int error = errno;
        return "cannot make the folder " + folderForDisplay(state.folder, g_get_home_dir()) + ": " + g_strerror(error);
    }
    // A placeholder reserves a unique temporary name; WebKit may replace it.
    std::string pattern = (state.folder / ".sheetcleave-download-XXXXXX").string();
    // 0666 less the umask, as any new file: WebKit may write into this one.
    const int fd = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        return "cannot write in " + folderForDisplay(state.folder, g_get_home_dir()) + ": " + g_strerror(error);
    }
    g_close(fd, nullptr);
    state.temporary = pattern;
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, state.temporary.c_str());
    return std::nullopt;
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
    DownloadState* state = stateOf(download);
    if (!state) return FALSE;  // not one of ours: WebKit's default decides
    const bool decided = guarded(
        [&] {
            // Set before the folder is tried, so that a failure there is reported under the
            // download's own name.
            state->fileName = downloadFileName(suggested ? suggested : "");
            auto failure = chooseDestination(download, *state);
            if (failure) state->fail(std::move(*failure));
            return !failure;
        },
        false);
    // No destination means no download: cancelling reports it as failed (and
    // then finished) and leaves no file behind.
    if (!decided) {
        // Counts only when the body above threw: after an ordinary failure the reason is set and
        // fail keeps it. It comes before the cancel, whose own message would otherwise be the
        // first reason.
        guarded([&] { state->fail("no place to save it could be made"); });
        webkit_download_cancel(download);
    }
    return TRUE;
}

void onFailed(WebKitDownload* download, GError* error, gpointer) {
    DownloadState* state = stateOf(download);
    if (!state) return;
    guarded([&] { state->fail(error && error->message ? error->message : "the download failed"); });
    discardTemporary(*state);
}

// What the finished download came to: its saved path, or why it was not saved.
Result<std::filesystem::path> publish(DownloadState& state) {
    if (state.failure) return Error{*state.failure};
    auto saved = publishDownload(state.temporary, state.folder, state.fileName);
    // The file has moved, so the old path is forgotten; on an error it stays set and
    // discardTemporary removes the file.
    if (saved) state.temporary.clear();
    return saved;
}

// The one end of every download: emitted after "failed" too.
void onFinished(WebKitDownload* download, gpointer) {
    DownloadState* state = stateOf(download);
    if (!state) return;
    std::optional<Result<std::filesystem::path>> saved;
    guarded([&] { saved.emplace(publish(*state)); });
    discardTemporary(*state);
    guarded([&] {
        (*state->report)({
            .fileName = state->fileName,
            .folder = state->folder,
            .saved = saved ? std::move(*saved) : Error{"the download could not be saved"},
            .address = state->address,
        });
    });
}

using SharedReport = std::shared_ptr<const DownloadReport>;

// Owned by the web context. The report is shared because a download's state may outlive the
// context's hold on it.
struct Handlers {
    SharedReport report;
    DownloadTakeOver takeOver;
};

// The shell's own download on the same road as WebKit's: a hidden temporary
// file in the downloads folder, made by a copy off the main thread, then
// moved to the first free name, and one report either way.
struct OwnSave {
    SharedReport report;
    DownloadState state;
    FileCopy copy;
    platform::CopyResult copied;
};

void finishOwnSave(std::unique_ptr<OwnSave> save) {
    DownloadState& state = save->state;
    std::optional<Result<std::filesystem::path>> saved;
    guarded([&] { saved.emplace(publish(state)); });
    discardTemporary(state);
    guarded([&] {
        (*save->report)({
            .fileName = state.fileName,
            .folder = state.folder,
            .saved = saved ? std::move(*saved) : Error{"the download could not be saved"},
            .address = std::move(state.address),
        });
    });
}

// Why a copy failed, as the bar says it after "Could not save NAME: ".
std::string copyFailure(const OwnSave& save) {
    if (save.copied.changed) return kFileChangedMessage;
    return "cannot write in " + folderForDisplay(save.state.folder, g_get_home_dir()) + ": " +
           save.copied.error.message();
}

// On one of GLib's worker threads: the copy into the temporary file.
void copyOffMainThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* save = static_cast<OwnSave*>(data);
    save->copied = platform::copyToNewFile(save->copy.source, save->copy.state, save->copy.update, save->state.temporary);
    g_task_return_pointer(task, save, nullptr);
}

// Back on the main thread.
void copyEnded(GObject*, GAsyncResult* result, gpointer) {
    std::unique_ptr<OwnSave> save(static_cast<OwnSave*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    if (!save) return;
    // A failed copy removed its own file.
    if (!save->copied.ok()) {
        save->state.temporary.clear();
        guarded([&] { save->state.fail(copyFailure(*save)); });
    }
    finishOwnSave(std::move(save));
}

void saveOwnDownload(ShellDownload download, std::string address, SharedReport report) {
    auto save = std::make_unique<OwnSave>();
    save->report = std::move(report);
    DownloadState& state = save->state;
    state.fileName = downloadFileName(download.suggestedName);
    state.folder = downloadsFolder();
    state.address = std::move(address);
    if (download.failure) {
        state.fail(*download.failure);
        finishOwnSave(std::move(save));
        return;
    }
    if (!download.copy) {
        state.temporary = std::move(download.written);
        finishOwnSave(std::move(save));
        return;
    }
    if (g_mkdir_with_parents(state.folder.c_str(), 0755) != 0) {
        const int error = errno;
        state.fail("cannot make the folder " + folderForDisplay(state.folder, g_get_home_dir()) + ": " +
                   g_strerror(error));
        finishOwnSave(std::move(save));
        return;
    }
    // A fresh random name: the copy makes the file and never replaces one.
    state.temporary = state.folder / (std::string(".sheetcleave-download-") + CharHandle(g_uuid_string_random()).get());
    save->copy = std::move(*download.copy);
    OwnSave* copying = save.release();
    ObjectRef<GTask> task(g_task_new(nullptr, nullptr, copyEnded, nullptr));
    // Taken back from the task once it has run; the task holds the only pointer meanwhile.
    g_task_set_task_data(task.get(), copying, nullptr);
    g_task_run_in_thread(task.get(), copyOffMainThread);
}

void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    const Handlers& handlers = *static_cast<const Handlers*>(data);
    const SharedReport& report = handlers.report;
    if (handlers.takeOver) {
        std::optional<ShellDownload> own;
        guarded([&] { own = handlers.takeOver(addressOf(download)); });
        if (own) {
            // Nothing of ours is attached to WebKit's download, so its end
            // reports nothing; the shell's own download reports instead.
            webkit_download_cancel(download);
            guarded([&] { saveOwnDownload(std::move(*own), addressOf(download), report); });
            return;
        }
    }
    const bool taken = guarded(
        [&] {
            auto state = std::make_unique<DownloadState>();
            state->report = report;
            state->address = addressOf(download);
            g_object_set_data_full(G_OBJECT(download), kStateKey, state.release(),
                                   [](gpointer p) { delete static_cast<DownloadState*>(p); });
            return true;
        },
        false);
    if (!taken) {
        // Left to WebKit's default it could replace a file of the same name.
        webkit_download_cancel(download);
        guarded([&] { (*report)({.fileName = downloadFileName(""), .folder = {}, .saved = Error{"the download could not be started"}, .address = addressOf(download)}); });
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), nullptr);
}

}  // namespace

void tellPageOfDownload(WebKitWebView* view, const DownloadOutcome& outcome) {
    // JSON is a JavaScript expression as it stands.
    const std::string script =
        std::string("dispatchEvent(new CustomEvent('") + protocol::kDownloadEndedEvent +
        "', {detail: " + downloadEndedJson(outcome) + "}))";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::filesystem::path downloadsFolder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folder ? folder : g_get_home_dir();
}

void handleDownloads(WebKitWebContext* context, DownloadReport report, DownloadTakeOver takeOver) {
    // Call this once per context: a second call would replace the data under this key and free the
    // Handlers that the first signal connection still points to.
    auto* held = new Handlers{std::make_shared<const DownloadReport>(std::move(report)), std::move(takeOver)};
    g_object_set_data_full(G_OBJECT(context), "sheetcleave-download-report", held,
                           [](gpointer p) { delete static_cast<Handlers*>(p); });
    g_signal_connect(context, "download-started", G_CALLBACK(onStarted), held);
}

}  // namespace sheetcleave::shell

#include "veltric/usage_ping.h"

#include "platform/clock.h"
#include "platform/thread_name.h"
#include "veltric/capture_modes.h"
#include "veltric_core/program.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace veltric {

// Shared by the ping thread and the ping's owner. `multi` is set while a transfer runs, so
// the owner can wake the thread's wait; both fields only under `mutex`.
struct PingInterruption {
    std::mutex mutex;
    bool requested = false;
    CURLM* multi = nullptr;
};

namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The answer is read to its end and dropped.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

constexpr long TIMEOUT_SECONDS = 3;

// curl has no time-out per read or write, only a whole-transfer limit and an averaged
// low-speed check; this progress callback ends the transfer once the connection is up and no
// byte has moved either way for TIMEOUT_SECONDS. Connecting (TLS included) is bounded by
// CURLOPT_CONNECTTIMEOUT.
struct IdleWatch {
    CURL* curl = nullptr;
    curl_off_t received = -1;
    curl_off_t sent = -1;
    double last_change = 0.0;
};

int watch_idle(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* watch = static_cast<IdleWatch*>(data);
    curl_off_t connected_at = 0;
    curl_easy_getinfo(watch->curl, CURLINFO_APPCONNECT_TIME_T, &connected_at);
    if (connected_at == 0) {
        return 0; // still connecting
    }
    const double now = platform::monotonic_seconds();
    if (received != watch->received || sent != watch->sent || watch->last_change == 0.0) {
        watch->received = received;
        watch->sent = sent;
        watch->last_change = now;
        return 0;
    }
    return now - watch->last_change >= TIMEOUT_SECONDS ? 1 : 0;
}

// Runs the transfer on a multi handle, whose wait another thread can wake: an interruption
// ends it between two steps of curl's own, never inside one.
void perform(CURL* easy, PingInterruption& interruption) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        return;
    }
    {
        const std::lock_guard lock(interruption.mutex);
        interruption.multi = interruption.requested ? nullptr : multi.get();
    }
    for (int running = 1; running > 0;) {
        {
            const std::lock_guard lock(interruption.mutex);
            if (interruption.requested) {
                break;
            }
        }
        // curl's own time-outs (connection, idle watch) shorten the wait as they fall due.
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK ||
            (running > 0 && curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK)) {
            break;
        }
    }
    {
        const std::lock_guard lock(interruption.mutex);
        interruption.multi = nullptr;
    }
    curl_multi_remove_handle(multi.get(), easy);
}

} // namespace

std::optional<PingTarget> ping_target_from_environment() {
    if (environment("VELTRIC_TELEMETRY") == "off") {
        return std::nullopt;
    }
    PingTarget target;
    if (const std::string host = environment("VELTRIC_TELEMETRY_HOST"); !host.empty()) {
        target.host = host;
    }
    target.ca_file = environment("VELTRIC_TELEMETRY_CA");
    return target;
}

std::string ping_url(const PingTarget& target) {
    return "https://" + target.host + "/api/veltric-execution";
}

std::string ping_body() {
    // Not `std::string(...) + VERSION`: GCC 12 warns falsely (-Warray-bounds) on that.
    return "{\"version\": \"" + std::string(VERSION) + "\"}";
}

void send_usage_ping(const PingTarget& target,
                     const std::shared_ptr<PingInterruption>& interruption) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return;
    }
    // Exactly the headers of the request: curl's default "Accept: */*" is removed (an empty
    // value does that), Host and Content-Length are curl's own.
    curl_slist* raw = nullptr;
    for (const char* header :
         {"Content-Type: application/json", "X-Orvalis-Telemetry: veltric-v1", "Accept:"}) {
        curl_slist* next = curl_slist_append(raw, header);
        if (next == nullptr) {
            curl_slist_free_all(raw);
            return;
        }
        raw = next;
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(raw);

    const std::string url = ping_url(target);
    const std::string body = ping_body();
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "identity");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    // Certificate and host-name checks stay on (curl's defaults, stated here on purpose).
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!target.ca_file.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, target.ca_file.c_str());
    }
    // 3 s to connect, and 3 s for each read or write. No signals: time-outs must not use
    // SIGALRM on a thread of a Qt program.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, TIMEOUT_SECONDS);
    IdleWatch watch{h};
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watch_idle);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    // An interrupted transfer leaves at once, without waiting for a name lookup still
    // running on curl's resolver thread.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    // Every failure, and any HTTP status, is simply dropped: the ping is optional.
    perform(h, interruption ? *interruption : *std::make_shared<PingInterruption>());
}

UsagePing::UsagePing(std::shared_ptr<PingInterruption> interruption, std::thread thread)
    : interruption_(std::move(interruption)), thread_(std::move(thread)) {}

UsagePing::~UsagePing() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(interruption_->mutex);
        interruption_->requested = true;
        if (interruption_->multi != nullptr) {
            curl_multi_wakeup(interruption_->multi);
        }
    }
    thread_.join();
}

UsagePing report_execution(const std::vector<std::string>& args) {
    if (has_capture_flag(args)) {
        return {};
    }
    const auto target = ping_target_from_environment();
    if (!target) {
        return {};
    }
    // Global set-up happens here, on the calling thread, before any other thread uses curl.
    // It is never undone: the TLS library's own exit handler takes care of its state.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return {};
    }
    try {
        auto interruption = std::make_shared<PingInterruption>();
        std::thread thread([target = *target, interruption] {
            // "OrvalisTelemetry" has 16 characters; Linux keeps 15, so the name shows there
            // as "OrvalisTelemetr".
            platform::set_current_thread_name("OrvalisTelemetry");
            send_usage_ping(target, interruption);
        });
        return UsagePing(std::move(interruption), std::move(thread));
    } catch (const std::exception&) {
        // No thread could be made: the ping is lost, like any other ping failure.
        return {};
    }
}

} // namespace veltric

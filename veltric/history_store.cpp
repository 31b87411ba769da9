/*
 * Writes each finished check to a file of its own and reads the kept files back as history
 * entries. keep_check calls keep_in_history, which builds the name, writes the file and then
 * prunes the oldest. read_history lists the folder and hands each file with a matching name to
 * read_entry, which takes the time and series from the name and the rest from the JSON. The name
 * built on writing and the pattern NAME therefore have to change together. The last time stamp and
 * the random generator are shared by the whole process, each behind its own mutex.
 */
#include "veltric/history_store.h"

#include "diagnostic_records/soak_records.h"
#include "platform/whole_file.h"
#include "veltric/last_report.h"
#include "veltric_core/read_report.h"
#include "veltric_core/wording.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace veltric {

namespace fs = std::filesystem;
using diagnostic::Json;

namespace {

// 1 time (date, time, microseconds), 2 process, 3 random part, 4 series id, 5 run, 6 runs.
const std::regex NAME(R"(^(\d{8}T\d{6})\.\d{6}Z-(\d+)-([0-9a-f]{8}))"
                      R"((?:-series-([0-9a-f]{8})-(\d{1,3})of(\d{1,3}))?\.json$)");
// A file being written (platform::write_whole_file's temporary): the name it will take and a
// suffix.
const std::regex BEING_WRITTEN(R"(^\d{8}T\d{6}\.\d{6}Z-.*\.json\..+$)");

// Eight lower-case hex digits, the form NAME demands for the random part and the series id. The
// generator yields 32 bits and %08x pads with zeros, so 0x2a becomes 0000002a; the ninth char
// holds the terminating zero.
std::string random_hex() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    const std::lock_guard<std::mutex> lock(mutex);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(generator()));
    return text;
}

// The current UTC time to the microsecond, later than the one before it in this process, so
// that the files of one program never share a time and sort as they were written.
std::string unique_utc_stamp() {
    using namespace std::chrono;
    static std::mutex mutex;
    static sys_time<microseconds> last;
    sys_time<microseconds> now = floor<microseconds>(system_clock::now());
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Two calls within one microsecond, or a clock set back, would repeat or reverse the
        // stamps. With `last` at 10 microseconds, a reading of 10 or 7 becomes 11, while 15 stays
        // 15.
        now = std::max(now, last + microseconds(1));
        last = now;
    }
    // Splits the time into a calendar day and the time since its midnight; the subseconds run from
    // 0 to 999999 and fill the six digits NAME expects.
    const sys_days day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02d.%06dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  int(time.subseconds().count()));
    return text;
}

// `utc` is the name's first group, without the microseconds. fromString takes it as local time, so
// setTimeZone relabels the same clock reading as UTC before toLocalTime converts it:
// 20261215T064500 shows as 2026-12-15 07:45 one hour east of UTC.
std::string local_time(const std::string& utc) {
    QDateTime when = QDateTime::fromString(QString::fromStdString(utc), "yyyyMMdd'T'HHmmss");
    when.setTimeZone(QTimeZone::utc());
    return when.toLocalTime().toString("yyyy-MM-dd HH:mm").toStdString();
}

// The history files of `folder` by name, oldest first.
std::vector<fs::path> history_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (std::regex_match(it->path().filename().string(), NAME)) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What a kept file holds, or the reason it is no history entry.
HistoryEntry read_entry(const fs::path& file, const std::smatch& name) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        throw std::runtime_error("cannot be read");
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        throw std::runtime_error("cannot be read");
    }
    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        throw std::runtime_error("not whole JSON (damaged)");
    }
    if (!document.is_object()) {
        throw std::runtime_error("holds no check report");
    }
    // An outcome without a report skips the next check and still becomes an entry, with whatever
    // error it holds.
    SavedOutcome outcome = saved_outcome(document);
    // Any other JSON object would read as a report of zeros.
    if (outcome.report && !outcome.report->contains("tested_note_capacity") &&
        !diagnostic::is_soak_document(*outcome.report)) {
        throw std::runtime_error("holds no check report");
    }
    HistoryEntry entry{file, local_time(name[1]), std::move(outcome.report),
                       std::move(outcome.error), std::nullopt};
    // Groups 4 to 6 match together or not at all. NAME limits both counts to three digits, so stoi
    // can neither fail nor overflow here.
    if (name[4].matched) {
        entry.series = SeriesTag{name[4], std::stoi(name[5]), std::stoi(name[6])};
    }
    return entry;
}

} // namespace

// An empty path is passed on as it is: appending to it would give the relative path "history" in
// the current working folder.
fs::path history_folder() {
    const fs::path folder = state_folder();
    return folder.empty() ? folder : folder / "history";
}

std::string new_series_id() {
    return random_hex();
}

fs::path keep_in_history(const std::string& json_text, const std::optional<SeriesTag>& series,
                         const fs::path& folder) {
    if (folder.empty()) {
        throw platform::WriteError(folder, NO_STATE_FOLDER);
    }
    make_state_folder(folder);
    std::string name = unique_utc_stamp() + "-" +
                       std::to_string(QCoreApplication::applicationPid()) + "-" + random_hex();
    if (series) {
        name += "-series-" + series->id + "-" + std::to_string(series->run) + "of" +
                std::to_string(series->runs);
    }
    const fs::path file = folder / (name + ".json");
    // Written before the clean-up, so a failed write throws without costing an old file.
    platform::write_whole_file(file, json_text);

    // Another program may be removing the same old files: one already gone is fine.
    const std::vector<fs::path> files = history_files(folder);
    // The list is sorted oldest first, so files go from the front: of 103, indexes 0 to 2 are
    // removed. Adding on the left avoids the unsigned wrap that size() - HISTORY_SIZE would give
    // below 100 files.
    for (std::size_t i = 0; i + HISTORY_SIZE < files.size(); ++i) {
        std::error_code ignored;
        fs::remove(files[i], ignored);
    }
    return file;
}

std::optional<std::string> keep_check(const std::string& json_text,
                                      const std::optional<SeriesTag>& series) {
    try {
        keep_in_history(json_text, series);
        return std::nullopt;
    } catch (const platform::WriteError& failure) {
        return failure.reason();
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    }
}

bool say_whether_kept(const std::optional<std::string>& reason) {
    if (!reason) {
        return true;
    }
    std::fprintf(stderr, "%s%s\n", REPORT_NOT_KEPT, reason->c_str());
    return false;
}

// Lists the folder itself instead of calling history_files, because files of other names have to
// be seen to be warned about.
std::vector<HistoryEntry> read_history(std::vector<std::string>& warnings, const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        files.push_back(it->path());
    }
    // Newest first: the names start with the time.
    std::sort(files.rbegin(), files.rend());
    std::vector<HistoryEntry> entries;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        // Declared outside the try, so that the handler can tell by it whether the name matched.
        // It points into `name`, which has to live as long.
        std::smatch parts;
        try {
            if (std::regex_match(name, BEING_WRITTEN)) {
                continue;
            }
            if (!std::regex_match(name, parts, NAME)) {
                throw std::runtime_error("not a history file");
            }
            entries.push_back(read_entry(file, parts));
        } catch (const std::exception& reason) {
            // One removed by another program's clean-up since the listing is no loss.
            if (!parts.empty() && !fs::exists(file)) {
                continue;
            }
            warnings.push_back("skipped " + file.string() + ": " + reason.what());
        }
    }
    return entries;
}

} // namespace veltric

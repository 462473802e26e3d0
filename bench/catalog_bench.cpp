// Figures for the LAN catalogue with 10,000 songs: the time to build the index
// from 10,000 generated entries, to scan a folder of 10,000 generated song files
// (first scan, and a rescan of the unchanged folder), and the search latency
// (median and p99) for a title word, a singer, pinyin initials and a miss, beside
// a plain linear scan over the same titles, the floor any search must pay; and
// the latency while a full scan runs. Prints them; asserts nothing.
//   vinylo_catalog_bench [--no-files]
#include <time.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalog/library_scanner.h"
#include "catalog/pinyin_readings.h"
#include "catalog/song_index.h"
#include "catalog/tag_reader.h"

namespace {

using vinylo::catalog::LibraryScanner;
using vinylo::catalog::Song;
using vinylo::catalog::SongIndex;
using Clock = std::chrono::steady_clock;

constexpr int kSongs = 10000;
constexpr int kRuns = 2000;

// Common characters of song titles and names.
const char32_t kHan[] =
    U"爱你我的心天人不是一个在有这生情梦想风雨花月夜星光海时间里回忆说再见"
    U"春夏秋冬雪晴阳青城南北东西山河路歌唱远方故事少年女孩男孩朋友白色红蓝"
    U"小大美好永远孤单快乐幸福温柔眼泪微笑等待离开相遇告别记得忘了如果没有";
const char32_t kSurnames[] = U"王李张刘陈杨黄赵周吴徐孙马朱胡林郭何高罗郑梁谢宋唐许邓冯韩曹";
const char* const kWords[] = {"love", "night", "dream", "summer", "rain", "star", "road", "home"};

std::string Utf8(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::vector<Song> GenerateSongs(int count) {
    std::mt19937 random(12345);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const size_t han = std::char_traits<char32_t>::length(kHan);
    const size_t surnames = std::char_traits<char32_t>::length(kSurnames);
    std::vector<std::string> singers;
    for (int i = 0; i < 500; ++i) {
        std::u32string name(1, kSurnames[pick(surnames)]);
        for (size_t n = 1 + pick(2); n > 0; --n)
            name += kHan[pick(han)];
        singers.push_back(Utf8(name));
    }
    std::vector<Song> songs;
    for (int i = 0; i < count; ++i) {
        std::u32string title;
        for (size_t n = 2 + pick(5); n > 0; --n)
            title += kHan[pick(han)];
        std::string utf8 = Utf8(title);
        if (pick(5) == 0)
            utf8 += std::string(" ") + kWords[pick(std::size(kWords))];
        Song song;
        song.relativePath =
            singers[static_cast<size_t>(i) % singers.size()] + "/" + std::to_string(i) + ".mp3";
        song.id = LibraryScanner::IdOf(song.relativePath);
        song.title = utf8;
        song.singer = singers[pick(singers.size())];
        songs.push_back(std::move(song));
    }
    return songs;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The thread's own CPU time: on a busy machine the wall clock's p99 is mostly
// the time the thread waited for a core, which is no property of the search.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Figures {
    double median;
    double p99;
    double cpuP99;
    size_t hits;
};

Figures Measure(const std::function<size_t()>& run) {
    std::vector<double> times;
    std::vector<double> cpu;
    size_t hits = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        const double cpuStart = CpuMs();
        hits = run();
        cpu.push_back(CpuMs() - cpuStart);
        times.push_back(Ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    return {times[times.size() / 2], times[times.size() * 99 / 100], cpu[cpu.size() * 99 / 100],
            hits};
}

// An MP3 of a few silent frames behind an ID3v2.4 tag with a title and an artist.
std::string Mp3With(const std::string& title, const std::string& artist) {
    auto frame = [](const char* id, const std::string& text) {
        std::string body = std::string(1, '\x03') + text;  // UTF-8
        std::string out(id, 4);
        const auto size = static_cast<uint32_t>(body.size());
        for (int shift : {21, 14, 7, 0})
            out.push_back(static_cast<char>((size >> shift) & 0x7F));
        out += std::string(2, '\0') + body;
        return out;
    };
    const std::string frames = frame("TIT2", title) + frame("TPE1", artist);
    std::string tag = "ID3\x04";
    tag += std::string(2, '\0');
    const auto size = static_cast<uint32_t>(frames.size());
    for (int shift : {21, 14, 7, 0})
        tag.push_back(static_cast<char>((size >> shift) & 0x7F));
    std::string mpeg(417, '\0');
    mpeg[0] = '\xFF';
    mpeg[1] = '\xFB';
    mpeg[2] = '\x90';
    mpeg[3] = '\x64';
    return tag + frames + mpeg + mpeg + mpeg;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    vinylo::catalog::TagReader::SilenceDiagnostics();
    const bool files = !(argc > 1 && std::strcmp(argv[1], "--no-files") == 0);

    const std::vector<Song> songs = GenerateSongs(kSongs);
    auto start = Clock::now();
    const SongIndex index(songs);
    const double buildMs = Ms(Clock::now() - start);
    std::printf("vinylo_catalog with %d songs\n\n", kSongs);
    std::printf("index of %d generated entries built in %.1f ms\n", kSongs, buildMs);

    // The queries: words taken from the generated songs, so each finds some.
    const std::string titleWord = QString::fromStdString(songs[17].title).left(2).toStdString();
    const std::string singer = songs[42].singer;
    std::string initials;
    for (const char32_t c : QString::fromStdString(songs[99].title).left(3).toUcs4()) {
        const auto readings = vinylo::catalog::PinyinReadings::Of(c);
        initials += readings.empty() ? '?' : readings.front().front();
    }
    const std::string miss = "周杰伦不在这里";

    std::printf("\n%-32s %10s %10s %12s %6s\n", "search", "median ms", "p99 ms", "p99 cpu ms",
                "hits");
    const std::pair<std::string, std::string> queries[] = {
        {"title word \"" + titleWord + "\"", titleWord},
        {"singer \"" + singer + "\"", singer},
        {"pinyin initials \"" + initials + "\"", initials},
        {"miss \"" + miss + "\"", miss},
    };
    for (const auto& [label, query] : queries) {
        const Figures f = Measure([&] { return index.Search(query, 1).total; });
        std::printf("%-32s %10.3f %10.3f %12.3f %6zu\n", label.c_str(), f.median, f.p99, f.cpuP99,
                    f.hits);
    }
    // The floor: a plain byte search of the title word over the same titles.
    const Figures floor = Measure([&] {
        size_t hits = 0;
        for (const Song& song : songs)
            hits += song.title.find(titleWord) != std::string::npos ? 1 : 0;
        return hits;
    });
    std::printf("%-32s %10.3f %10.3f %12.3f %6zu\n", "floor: linear scan of the titles",
                floor.median, floor.p99, floor.cpuP99, floor.hits);

    if (!files)
        return 0;

    QTemporaryDir temp;
    const std::string root = std::filesystem::canonical(temp.path().toStdString()).native();
    for (const Song& song : songs) {
        const std::filesystem::path path = root + "/" + song.relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << Mp3With(song.title, song.singer);
    }
    start = Clock::now();
    LibraryScanner::Result first = LibraryScanner::Scan(root, nullptr);
    const double firstMs = Ms(Clock::now() - start);
    start = Clock::now();
    const SongIndex scanned(std::move(first.songs));
    const double scannedIndexMs = Ms(Clock::now() - start);
    start = Clock::now();
    LibraryScanner::Scan(root, &scanned);
    const double rescanMs = Ms(Clock::now() - start);
    std::printf("\nfolder of %zu generated song files (MP3 with ID3v2 tags):\n", scanned.size());
    std::printf("  first scan (TagLib reads every file) %8.0f ms, index %.0f ms\n", firstMs,
                scannedIndexMs);
    std::printf("  rescan of the unchanged folder        %8.0f ms\n", rescanMs);

    // Searches while a full scan runs: they use the index they have.
    std::atomic<bool> scanning{true};
    std::thread scanner([&] {
        LibraryScanner::Scan(root, nullptr);
        scanning = false;
    });
    std::vector<double> times;
    while (scanning) {
        const auto t = Clock::now();
        (void)scanned.Search(initials, 1);
        times.push_back(Ms(Clock::now() - t));
    }
    scanner.join();
    std::sort(times.begin(), times.end());
    if (!times.empty())
        std::printf(
            "  initials search during a full scan: median %.3f ms, p99 %.3f ms (%zu "
            "searches)\n",
            times[times.size() / 2], times[times.size() * 99 / 100], times.size());
    return 0;
}

/*
 * Builds WAV bytes for test songs, serves them from a map of paths, and analyses captured PCM:
 * LeftSamples extracts the left channel and ToneFrequency estimates pitch from zero crossings.
 */
#include "tests/support/sine_wav.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace vinylo::testing {
namespace {

// Appends the lowest `bytes` bytes of value, least significant first, as RIFF requires.
void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string SineWav(std::chrono::milliseconds length, int frequencyHz, int sampleRate) {
    // The product is taken in 64 bits; 22050 Hz for 500 ms gives 11025 samples and 22050 data
    // bytes.
    const auto samples = static_cast<uint32_t>(int64_t{sampleRate} * length.count() / 1000);
    const uint32_t dataBytes = samples * 2;
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // data.
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);  // format chunk size
    PutLe(out, 1, 2);   // PCM
    PutLe(out, 1, 2);   // mono
    PutLe(out, static_cast<uint32_t>(sampleRate), 4);
    PutLe(out, static_cast<uint32_t>(sampleRate) * 2, 4);  // bytes per second
    PutLe(out, 2, 2);                                      // block align
    PutLe(out, 16, 2);                                     // bits per sample
    out += "data";
    PutLe(out, dataBytes, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const auto value = static_cast<int16_t>(
            std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * frequencyHz * t)));
        PutLe(out, static_cast<uint16_t>(value), 2);
    }
    return out;
}

HttpResponse ServeSong(const HttpRequest& request,
                       const std::map<std::string, std::string>& songs) {
    HttpResponse response;
    if (const auto song = songs.find(request.target); song != songs.end()) {
        response.headers = {{"Content-Type", "audio/wav"}};
        response.body = song->second;
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.body = "no such song";
    }
    return response;
}

// Takes the first 16-bit little-endian sample of each 4-byte frame and drops a trailing partial
// frame.
std::vector<int> LeftSamples(const QByteArray& pcm) {
    constexpr qsizetype kFrameBytes = 4;
    std::vector<int> samples;
    samples.reserve(static_cast<size_t>(pcm.size() / kFrameBytes));
    for (qsizetype at = 0; at + kFrameBytes <= pcm.size(); at += kFrameBytes) {
        samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(
            static_cast<unsigned char>(pcm[at]) | (static_cast<unsigned char>(pcm[at + 1]) << 8))));
    }
    return samples;
}

// Each cycle crosses zero twice, so 88 crossings over 4410 samples at 44100 Hz give 44 cycles and
// 440 Hz; last must be below samples.size().
double ToneFrequency(const std::vector<int>& samples, size_t first, size_t last, int sampleRate) {
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    return crossings / 2.0 * sampleRate / static_cast<double>(last - first + 1);
}

}  // namespace vinylo::testing

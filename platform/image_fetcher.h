#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/decoded_image.h"
#include "platform/fetch_url.h"

namespace vinylo::platform {

// Downloads and decodes pictures off the GUI thread and hands them back on
// the thread that owns the fetcher, in the order they were asked for: the
// answer to a request waits until every earlier request has been answered,
// so chat items built from them keep the order of the messages (unless
// Options::inOrder is off: then each answer comes as soon as it can).
//
// Bounds, so that no picture host and no flood of pictures can hold up the
// others or take the machine:
// - at most kParallelDownloads downloads run at once, at most
//   kDownloadsPerHost of them from one host (scheme, name and port); a
//   stalled download gives up its place (the limits' stall time);
// - avatars go first, both to download and to decode, and pictures never
//   take the last kPlacesKeptForAvatars download places;
// - the bodies on their way share kMaxBytesOnTheWay (past it a download
//   fails), and no new picture starts while kMaxBytesToDecode wait for the
//   decoder;
// - one picture is decoded at a time (kParallelDecodes), so decoding takes
//   one core at most, whatever comes in.
// A URL already on its way is not fetched a second time. Destroying the
// fetcher drops what is still pending (those callbacks never run) and
// returns within about a second, even while a server is not answering.
class ImageFetcher : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(std::vector<DecodedImage> images)>;

    // Downloads wait on the network, not the processor, and their bodies
    // share one bound: many at once cost sockets, not memory, and a few
    // stalled hosts cannot take every place.
    static constexpr int kParallelDownloads = 32;
    static constexpr int kDownloadsPerHost = 2;
    static constexpr int kPlacesKeptForAvatars = 8;
    static constexpr int kParallelDecodes = 1;
    static constexpr size_t kMaxBytesOnTheWay = 32u << 20;
    static constexpr size_t kMaxBytesToDecode = 16u << 20;
    // Past this many URLs waiting, a new URL gives an empty image at once:
    // a flood of picture messages costs pictures, never memory or order.
    static constexpr size_t kMaxWaitingUrls = 128;

    // What a URL is for. Avatars are small and wanted on every line; a
    // picture may be large and slow.
    enum class Kind { Avatar, Picture };
    struct Wanted {
        std::string url;
        Kind kind = Kind::Picture;
    };

    struct Options {
        // Pictures larger than this are shrunk into it on the way (and
        // refused when their header shows more pixels than a box needs);
        // empty: kept at their size.
        QSize fitWithin;
        // false: each answer is handed over as soon as its pictures are
        // there, so a slow host holds up only its own pictures.
        bool inOrder = true;
    };

    explicit ImageFetcher(QObject* parent = nullptr);
    // parallelDownloads replaces kParallelDownloads (at least 1; avatars keep
    // their places only when there are more than kPlacesKeptForAvatars).
    ImageFetcher(HttpLimits limits, int parallelDownloads, QObject* parent = nullptr);
    ImageFetcher(HttpLimits limits, int parallelDownloads, Options options,
                 QObject* parent = nullptr);
    ~ImageFetcher() override;

    // done receives one image per URL, in the order of urls (empty ones for
    // failed downloads). It always runs later, never inside this call; a
    // request without URLs is answered in its turn all the same.
    void FetchImages(std::vector<std::string> urls, Done done);
    // The same, each URL with what it is for (FetchImages: all pictures).
    void FetchWanted(const std::vector<Wanted>& wanted, Done done);

    size_t pendingRequests() const { return requests_.size(); }

private:
    struct Request {
        std::vector<DecodedImage> images;
        size_t missing = 0;
        Done done;
    };
    struct Slot {
        uint64_t request;
        size_t index;
    };
    // One URL from the moment it is wanted until its image is handed out.
    struct Job {
        std::vector<Slot> waiting;  // the places its image fills
        std::string host;
        Kind kind = Kind::Picture;
        bool inPicturePlace = false;  // downloading in one of the places pictures may take
        QByteArray bytes;             // downloaded, waiting for the decoder
    };

    void StartDownloads();
    void StartDecodes();
    bool CanDownload(const Job& job) const;
    void OnDownloaded(const std::string& url, const QByteArray& bytes);
    void OnDecoded(const std::string& url, const DecodedImage& image);
    void DeliverReady();
    Request* FindRequest(uint64_t id);

    const HttpLimits limits_;
    const Options options_;
    const int parallelDownloads_;
    std::atomic<bool> cancel_{false};
    SharedByteBudget bytesOnTheWay_{kMaxBytesOnTheWay};
    std::deque<std::pair<uint64_t, Request>> requests_;
    std::map<std::string, Job> jobs_;  // by URL
    // URLs waiting for a download place and for the decoder, avatars first,
    // each in the order asked.
    std::deque<std::string> toDownload_[2];
    std::deque<std::string> toDecode_[2];
    std::map<std::string, int> downloadsByHost_;
    int downloadsRunning_ = 0;
    int picturesDownloading_ = 0;
    int decodesRunning_ = 0;
    size_t bytesToDecode_ = 0;
    uint64_t nextId_ = 1;
    bool delivering_ = false;
    QThreadPool downloadPool_;
    QThreadPool decodePool_;
};

}  // namespace vinylo::platform

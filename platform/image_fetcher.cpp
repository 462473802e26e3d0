/*
 * Downloads and decodes images for requests that each name a list of URLs, and hands each
 * request's images to its done callback on the fetcher's thread. Each distinct URL becomes one
 * job, however many slots want it. Jobs wait in two lanes, avatars before pictures, first for a
 * download place and then for a decode place. Both pools post their results back through queued
 * calls, so the queues, jobs and counters are only touched on the fetcher's thread.
 */
#include "platform/image_fetcher.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>

#include "platform/image_from_bytes.h"

namespace vinylo::platform {
namespace {

// The host a download talks to: scheme, name and port, as a browser counts
// its connections. A URL that does not parse counts as a host of its own.
std::string HostOf(const std::string& url) {
    const QUrl parsed(QString::fromLatin1(url.data(), static_cast<qsizetype>(url.size())));
    if (!parsed.isValid() || parsed.host().isEmpty())
        return url;
    const QString scheme = parsed.scheme().toLower();
    const int port = parsed.port(scheme == QLatin1String("https") ? 443 : 80);
    return (scheme + QLatin1String("://") + parsed.host() + QLatin1Char(':') +
            QString::number(port))
        .toStdString();
}

size_t LaneOf(ImageFetcher::Kind kind) {
    // Avatars are lane 0, so every loop over the lanes serves them first.
    return kind == ImageFetcher::Kind::Avatar ? 0 : 1;
}

}  // namespace

ImageFetcher::ImageFetcher(QObject* parent)
    : ImageFetcher(kImageFetchLimits, kParallelDownloads, parent) {}

ImageFetcher::ImageFetcher(HttpLimits limits, int parallelDownloads, QObject* parent)
    : ImageFetcher(std::move(limits), parallelDownloads, Options{}, parent) {}

ImageFetcher::ImageFetcher(HttpLimits limits, int parallelDownloads, Options options,
                           QObject* parent)
    : QObject(parent),
      limits_(std::move(limits)),
      options_(options),
      parallelDownloads_(std::max(1, parallelDownloads)) {
    downloadPool_.setMaxThreadCount(parallelDownloads_);
    decodePool_.setMaxThreadCount(kParallelDecodes);
}

ImageFetcher::~ImageFetcher() {
    // cancel_ is set first so running tasks return without posting back. clear drops tasks that
    // have not started, and waitForDone waits for the rest, which still use this object.
    cancel_ = true;
    downloadPool_.clear();
    decodePool_.clear();
    downloadPool_.waitForDone();
    decodePool_.waitForDone();
    // Answers already posted to this object are dropped with it.
}

void ImageFetcher::FetchImages(std::vector<std::string> urls, Done done) {
    std::vector<Wanted> wanted;
    wanted.reserve(urls.size());
    for (auto& url : urls)
        wanted.push_back({std::move(url), Kind::Picture});
    FetchWanted(wanted, std::move(done));
}

void ImageFetcher::FetchWanted(const std::vector<Wanted>& wanted, Done done) {
    const uint64_t id = nextId_++;
    Request request;
    request.images.resize(wanted.size());
    request.done = std::move(done);
    for (size_t i = 0; i < wanted.size(); ++i) {
        const auto& [url, kind] = wanted[i];
        auto found = jobs_.find(url);
        if (found == jobs_.end()) {
            // Past the cap the slot is neither counted in missing nor filled, so the request gets
            // an empty image there.
            if (jobs_.size() >= kMaxWaitingUrls)
                continue;  // an empty image
            found = jobs_.emplace(url, Job{}).first;
            found->second.host = HostOf(url);
            found->second.kind = kind;
            toDownload_[LaneOf(kind)].push_back(url);
        } else if (kind == Kind::Avatar && found->second.kind == Kind::Picture) {
            // Now wanted as an avatar too: it moves up if it still waits.
            Job& job = found->second;
            job.kind = Kind::Avatar;
            for (auto* lanes : {&toDownload_, &toDecode_}) {
                auto& pictures = (*lanes)[LaneOf(Kind::Picture)];
                const auto at = std::find(pictures.begin(), pictures.end(), url);
                if (at != pictures.end()) {
                    pictures.erase(at);
                    (*lanes)[LaneOf(Kind::Avatar)].push_back(url);
                }
            }
        }
        // A URL asked for twice, even within one request, shares one job: asking for a and a gives
        // missing 2 for one download, and both slots are filled when its decode ends.
        found->second.waiting.push_back({id, i});
        ++request.missing;
    }
    const bool ready = request.missing == 0;
    requests_.emplace_back(id, std::move(request));
    StartDownloads();
    if (ready)
        QMetaObject::invokeMethod(this, &ImageFetcher::DeliverReady, Qt::QueuedConnection);
}

bool ImageFetcher::CanDownload(const Job& job) const {
    if (downloadsRunning_ >= parallelDownloads_)
        return false;
    const auto host = downloadsByHost_.find(job.host);
    if (host != downloadsByHost_.end() && host->second >= kDownloadsPerHost)
        return false;
    if (job.kind == Kind::Avatar)
        return true;
    // When there are more places than kPlacesKeptForAvatars, pictures leave that many free; with 4
    // places and 1 kept, 3 pictures may download. Avatars skip this check and the bytes-to-decode
    // check.
    const int forPictures = parallelDownloads_ > kPlacesKeptForAvatars
                                ? parallelDownloads_ - kPlacesKeptForAvatars
                                : parallelDownloads_;
    return picturesDownloading_ < forPictures && bytesToDecode_ < kMaxBytesToDecode;
}

void ImageFetcher::StartDownloads() {
    for (auto& lane : toDownload_) {
        for (auto next = lane.begin(); next != lane.end();) {
            if (downloadsRunning_ >= parallelDownloads_)
                return;
            Job& job = jobs_.at(*next);
            // A blocked job keeps its place in the lane, while later ones, such as one for another
            // host, may still start.
            if (!CanDownload(job)) {
                ++next;
                continue;
            }
            ++downloadsRunning_;
            ++downloadsByHost_[job.host];
            if (job.kind == Kind::Picture) {
                job.inPicturePlace = true;
                ++picturesDownloading_;
            }
            const std::string url = *next;
            next = lane.erase(next);
            downloadPool_.start([this, url] {
                const QByteArray bytes = FetchUrl(url, limits_, &cancel_, &bytesOnTheWay_);
                // Checked after the fetch so that a task ending during destruction posts nothing.
                if (cancel_)
                    return;
                QMetaObject::invokeMethod(
                    this, [this, url, bytes] { OnDownloaded(url, bytes); }, Qt::QueuedConnection);
            });
        }
    }
}

void ImageFetcher::OnDownloaded(const std::string& url, const QByteArray& bytes) {
    Job& job = jobs_.at(url);
    --downloadsRunning_;
    if (--downloadsByHost_[job.host] == 0)
        downloadsByHost_.erase(job.host);
    // The place is given back by the flag rather than by kind, because a picture may become an
    // avatar while it downloads.
    if (job.inPicturePlace) {
        job.inPicturePlace = false;
        --picturesDownloading_;
    }
    job.bytes = bytes;
    // Downloaded bytes stay counted until their decode's answer arrives; at kMaxBytesToDecode or
    // more, no picture starts downloading.
    bytesToDecode_ += static_cast<size_t>(bytes.size());
    toDecode_[LaneOf(job.kind)].push_back(url);
    StartDecodes();
    // Decodes start first; then the places this download freed go to waiting jobs.
    StartDownloads();
}

void ImageFetcher::StartDecodes() {
    for (auto& lane : toDecode_) {
        while (!lane.empty() && decodesRunning_ < kParallelDecodes) {
            const std::string url = lane.front();
            lane.pop_front();
            Job& job = jobs_.at(url);
            QByteArray bytes = std::move(job.bytes);
            // The job keeps no copy of the bytes. The size is captured so the same amount comes
            // off bytesToDecode_ on this thread later.
            job.bytes = QByteArray();
            ++decodesRunning_;
            const size_t size = static_cast<size_t>(bytes.size());
            decodePool_.start([this, url, bytes = std::move(bytes), size] {
                const DecodedImage image =
                    cancel_ ? DecodedImage() : ImageFromBytes(bytes, options_.fitWithin);
                if (cancel_)
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this, url, image, size] {
                        bytesToDecode_ -= size;
                        OnDecoded(url, image);
                    },
                    Qt::QueuedConnection);
            });
        }
    }
}

ImageFetcher::Request* ImageFetcher::FindRequest(uint64_t id) {
    for (auto& [requestId, request] : requests_) {
        if (requestId == id)
            return &request;
    }
    return nullptr;
}

void ImageFetcher::OnDecoded(const std::string& url, const DecodedImage& image) {
    --decodesRunning_;
    const auto found = jobs_.find(url);
    if (found != jobs_.end()) {
        for (const Slot& slot : found->second.waiting) {
            if (Request* request = FindRequest(slot.request)) {
                request->images[slot.index] = image;
                --request->missing;
            }
        }
        // The job is gone once its slots are filled, so a later request for the same URL downloads
        // it again.
        jobs_.erase(found);
    }
    StartDecodes();
    StartDownloads();
    DeliverReady();
}

void ImageFetcher::DeliverReady() {
    // A done that asks for more pictures ends up here again; the outer loop
    // delivers what is ready, in order.
    if (delivering_)
        return;
    delivering_ = true;
    const QPointer<ImageFetcher> self(this);
    for (;;) {
        auto ready = requests_.begin();
        // In order, only the oldest request may go, so a ready request waits behind an earlier
        // unfinished one.
        if (!options_.inOrder) {
            ready = std::find_if(requests_.begin(), requests_.end(),
                                 [](const auto& entry) { return entry.second.missing == 0; });
        }
        if (ready == requests_.end() || ready->second.missing != 0)
            break;
        // The request is taken out and erased before done runs, so a done that calls FetchWanted
        // finds the list consistent.
        Request request = std::move(ready->second);
        requests_.erase(ready);
        if (request.done)
            request.done(std::move(request.images));
        if (!self)
            return;  // the done destroyed the fetcher
    }
    delivering_ = false;
}

}  // namespace vinylo::platform

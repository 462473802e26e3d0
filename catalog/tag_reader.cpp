/*
 * Reads the title, the singer and whether a picture is present, and extracts the embedded picture,
 * using TagLib over a duplicate of an open descriptor. StreamOf duplicates the descriptor, Typed
 * picks the TagLib file class from the extension, and PictureOf finds the picture by the file's
 * concrete type. Read and EmbeddedPicture chain these steps and turn any std::exception into an
 * empty result.
 */
#include "catalog/tag_reader.h"

#include <fcntl.h>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <QString>
#include <exception>
#include <memory>

#include "catalog/library_file.h"

namespace vinylo::catalog {
namespace {

std::string Trimmed(const TagLib::String& s) {
    // to8Bit(true) gives UTF-8, which Qt then trims of leading and trailing white space.
    return QString::fromStdString(s.to8Bit(true)).trimmed().toStdString();
}

// The picture of an ID3v2 tag: the front cover, else the first one.
TagLib::ByteVector Id3Picture(TagLib::ID3v2::Tag* tag) {
    if (!tag)
        return {};
    TagLib::ByteVector first;
    for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["APIC"]) {
        auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture)
            continue;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return picture->picture();
        // first keeps the first non-empty picture, so an empty frame does not hide a later one.
        if (first.isEmpty())
            first = picture->picture();
    }
    return first;
}

TagLib::ByteVector FlacPicture(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    TagLib::ByteVector first;
    for (TagLib::FLAC::Picture* picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return picture->data();
        if (first.isEmpty())
            first = picture->data();
    }
    return first;
}

// The file's picture (TagLib's byte vectors share their data, so this copies
// nothing); empty when it has none.
TagLib::ByteVector PictureOf(TagLib::File* file) {
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return mpeg->hasID3v2Tag() ? Id3Picture(mpeg->ID3v2Tag()) : TagLib::ByteVector();
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file))
        return FlacPicture(flac->pictureList());
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return wav->hasID3v2Tag() ? Id3Picture(wav->ID3v2Tag()) : TagLib::ByteVector();
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return aiff->hasID3v2Tag() ? Id3Picture(aiff->tag()) : TagLib::ByteVector();
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        TagLib::MP4::Tag* tag = mp4->tag();
        if (!tag || !tag->contains("covr"))
            return {};
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        return covers.isEmpty() ? TagLib::ByteVector() : covers.front().data();
    }
    TagLib::Ogg::XiphComment* xiph = nullptr;
    if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        xiph = vorbis->tag();
    else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file))
        xiph = opus->tag();
    else if (auto* oggFlac = dynamic_cast<TagLib::Ogg::FLAC::File*>(file))
        xiph = oggFlac->tag();
    // Ogg comments carry pictures as FLAC picture blocks, so the same selection applies.
    return xiph ? FlacPicture(xiph->pictureList()) : TagLib::ByteVector();
}

// TagLib's file object for the extension, reading `stream`; null for a format
// TagLib has no tags for.
std::unique_ptr<TagLib::File> Typed(TagLib::IOStream* stream, const std::string& ext) {
    auto* id3 = TagLib::ID3v2::FrameFactory::instance();
    std::unique_ptr<TagLib::File> file;
    // The false argument tells TagLib not to read audio properties, which the tags do not need.
    if (ext == "mp3")
        file = std::make_unique<TagLib::MPEG::File>(stream, id3, false);
    else if (ext == "flac")
        file = std::make_unique<TagLib::FLAC::File>(stream, id3, false);
    else if (ext == "ogg" || ext == "oga") {
        file = std::make_unique<TagLib::Ogg::Vorbis::File>(stream, false);
        // .ogg and .oga may hold Vorbis or FLAC, so an invalid Vorbis parse is retried as Ogg FLAC
        // on the same stream.
        if (!file->isValid())
            file = std::make_unique<TagLib::Ogg::FLAC::File>(stream, false);
    } else if (ext == "opus")
        file = std::make_unique<TagLib::Ogg::Opus::File>(stream, false);
    else if (ext == "m4a")
        file = std::make_unique<TagLib::MP4::File>(stream, false);
    else if (ext == "wav")
        file = std::make_unique<TagLib::RIFF::WAV::File>(stream, false);
    else if (ext == "aif" || ext == "aiff")
        file = std::make_unique<TagLib::RIFF::AIFF::File>(stream, false);
    else if (ext == "wma")
        file = std::make_unique<TagLib::ASF::File>(stream, false);
    else if (ext == "ape")
        file = std::make_unique<TagLib::APE::File>(stream, false);
    else if (ext == "wv")
        file = std::make_unique<TagLib::WavPack::File>(stream, false);
    else if (ext == "mpc")
        file = std::make_unique<TagLib::MPC::File>(stream, false);
    else if (ext == "tta")
        file = std::make_unique<TagLib::TrueAudio::File>(stream, false);
    // An unknown extension leaves file null, and an unparsable file is dropped, so the result is
    // either null or valid.
    if (file && !file->isValid())
        file.reset();
    return file;
}

// A TagLib stream over a duplicate of the checked descriptor (TagLib closes the
// descriptor it is given).
std::unique_ptr<TagLib::FileStream> StreamOf(const LibraryFile& file) {
    // TagLib closes the descriptor it is given, so it gets a duplicate and the LibraryFile keeps
    // its own. Close-on-exec keeps the copy out of child processes.
    const int fd = ::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    auto stream = std::make_unique<TagLib::FileStream>(fd, true);
    if (!stream->isOpen())
        return nullptr;
    // A duplicate shares its file offset with the original, which earlier reads may have moved.
    stream->seek(0);
    return stream;
}

class QuietListener : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

}  // namespace

TagReader::Tags TagReader::Read(const LibraryFile& file, const std::string& extension) {
    Tags tags;
    try {
        // stream is declared before typed, so typed is destroyed first and never outlives the
        // stream it reads.
        const auto stream = StreamOf(file);
        const auto typed = stream ? Typed(stream.get(), extension) : nullptr;
        if (!typed || !typed->tag())
            return tags;
        tags.title = Trimmed(typed->tag()->title());
        tags.singer = Trimmed(typed->tag()->artist());
        // An empty artist falls back to the first ALBUMARTIST value.
        if (tags.singer.empty()) {
            const TagLib::PropertyMap properties = typed->properties();
            if (const auto found = properties.find("ALBUMARTIST");
                found != properties.end() && !found->second.isEmpty())
                tags.singer = Trimmed(found->second.front());
        }
        tags.hasPicture = !PictureOf(typed.get()).isEmpty();
    } catch (const std::exception&) {
        // Partial results are discarded, so a failure partway through gives all-empty tags.
        return Tags{};
    }
    return tags;
}

QByteArray TagReader::EmbeddedPicture(const LibraryFile& file, const std::string& extension,
                                      qsizetype maxBytes) {
    try {
        const auto stream = StreamOf(file);
        const auto typed = stream ? Typed(stream.get(), extension) : nullptr;
        if (!typed)
            return {};
        const TagLib::ByteVector picture = PictureOf(typed.get());
        // The size is checked before copying, so an oversized picture is never copied into a
        // QByteArray.
        if (picture.isEmpty() || static_cast<qsizetype>(picture.size()) > maxBytes)
            return {};
        return QByteArray(picture.data(), static_cast<qsizetype>(picture.size()));
    } catch (const std::exception&) {
        return {};
    }
}

void TagReader::SilenceDiagnostics() {
    // A function-local static outlives every call, and TagLib keeps the pointer it is given.
    static QuietListener listener;
    TagLib::setDebugListener(&listener);
}

}  // namespace vinylo::catalog

/*
 * Builds the sample library by running espeak-ng and sox as child processes for each song, then
 * tagging each resulting Ogg Vorbis file through TagLib with text fields and a painted JPEG cover.
 * Make checks the marker first and refuses a non-empty folder without it. It writes every song
 * into a hidden temporary folder beside the target, so the final rename is the step that makes the
 * library appear. The marker is written last inside the work folder, so IsMade only accepts a
 * folder in which every song was finished. Any tool or tagging failure ends the loop with Failed
 * and the failing helper's message, and the work folder is then removed by its QTemporaryDir.
 */
#include "tools/jukebox/sample_library.h"

#include <taglib/flacpicture.h>
#include <taglib/tstring.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ui/skin.h"

namespace vinylo::jukebox {
namespace {

// Output sample rate in Hz handed to sox for the synthesized tune.
constexpr int kSampleRate = 22050;
// Each external tool gets 30 seconds before it is killed and counted as failed.
constexpr int kToolTimeoutMs = 30000;
// The cover is square; the same number is written into the tag's picture width and height, so the
// tag stays in step with what CoverJpeg paints.
constexpr int kCoverSize = 400;
// Bumped when the songs change, so an older library is not taken for this one.
constexpr char kMarkerText[] = "vinylo sample library 1\n";

// Looks the tool up on PATH. On an empty result it fills *error, which must not be null, and
// returns the empty path that callers treat as failure.
QString Program(const QString& name, QString* error) {
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        *error = QStringLiteral("%1 is missing (tools/install-deps.sh installs it)").arg(name);
    return path;
}

// Runs a tool synchronously. Output channels are merged so a non-zero exit reports up to 500
// characters of whatever the tool printed. On a timeout the process is killed and waited for, so
// no child outlives the call. Returns true only for a normal exit with code 0.
bool Run(const QString& name, const QStringList& arguments, QString* error) {
    const QString program = Program(name, error);
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("%1 did not finish").arg(name);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2")
                     .arg(name, QString::fromUtf8(process.readAll()).trimmed().left(500));
        return false;
    }
    return true;
}

// sox's arguments for the tune: a short pause, then one chain per note,
// each faded in and out so the notes do not click.
QStringList TuneArguments(const SampleSong& song, const QString& output) {
    // "-n" is sox's null input, so the sound comes entirely from the effects, and the rate and
    // channel options before the output name make it mono at kSampleRate. For notes "E4 G4" with
    // pluck and 0.38 s, the chains are "synth 0.38 pluck E4 fade q 0.01 0.38 0.08 gain -3 pad 0.3
    // : synth 0.38 pluck G4 fade … gain -3".
    QStringList arguments = {QStringLiteral("-n"),         QStringLiteral("-r"),
                             QString::number(kSampleRate), QStringLiteral("-c"),
                             QStringLiteral("1"),          output};
    const QString length = QString::number(song.noteSeconds);
    // SkipEmptyParts keeps doubled blanks from producing empty note names.
    const QStringList notes = song.notes.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (i > 0)
            arguments << QStringLiteral(":");
        // The fade is a quarter-sine ramp, 0.01 s in and 0.08 s out, ending at the note length.
        // The gain is always 3 dB below the song's own gainDb.
        arguments << QStringLiteral("synth") << length << song.wave << notes[i]
                  << QStringLiteral("fade") << QStringLiteral("q") << QStringLiteral("0.01")
                  << length << QStringLiteral("0.08") << QStringLiteral("gain")
                  << QString::number(song.gainDb - 3);
        // Only the first chain is padded, which puts 0.3 s of silence at the start of the tune.
        if (i == 0)
            arguments << QStringLiteral("pad") << QStringLiteral("0.3");
    }
    return arguments;
}

// Converts through UTF-8 so Chinese and accented titles reach the Vorbis comment intact.
TagLib::String Tag(const QString& text) {
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

// Reopens the file sox just wrote and fails if TagLib cannot read it as Ogg Vorbis. The track
// number comes from Make's counter, which follows the order of Songs() starting at 1.
bool WriteTags(const QString& path, const SampleSong& song, unsigned track, QString* error) {
    TagLib::Ogg::Vorbis::File file(QFile::encodeName(path).constData());
    if (!file.isValid() || file.tag() == nullptr) {
        *error = QStringLiteral("TagLib cannot open %1").arg(path);
        return false;
    }
    TagLib::Ogg::XiphComment* tag = file.tag();
    tag->setTitle(Tag(song.title));
    tag->setArtist(Tag(song.singer));
    tag->setAlbum(Tag(QStringLiteral("Vinylo 样例 Samples")));
    tag->setGenre(Tag(QStringLiteral("Sample")));
    tag->setYear(2024);
    tag->setTrack(track);

    // The cover is painted here, so tagging needs the same GUI application that CoverJpeg does.
    const QByteArray cover = SampleLibrary::CoverJpeg(song);
    auto* picture = new TagLib::FLAC::Picture;  // the tag owns it
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setDescription("cover");
    // These must match the image CoverJpeg draws; 24 bits suits the RGB JPEG it saves.
    picture->setWidth(kCoverSize);
    picture->setHeight(kCoverSize);
    picture->setColorDepth(24);
    picture->setData(TagLib::ByteVector(cover.constData(), static_cast<unsigned>(cover.size())));
    tag->addPicture(picture);
    // All the fields and the picture are written by this single save.
    if (!file.save()) {
        *error = QStringLiteral("TagLib cannot write the tags of %1").arg(path);
        return false;
    }
    return true;
}

// Chains three tool runs and the tag write with &&, so the first failure stops the rest and leaves
// its message in *error. espeak-ng speaks the title at 140 words per minute into speech.wav, and
// sox renders tune.wav. The last sox call joins speech then tune into the library file with -C 3
// as the output's compression setting. The scratch names are fixed, so each song overwrites the
// previous song's wav files.
bool MakeSong(const SampleSong& song, unsigned track, const QString& library,
              const QString& scratch, QString* error) {
    const QString speech = scratch + QStringLiteral("/speech.wav");
    const QString tune = scratch + QStringLiteral("/tune.wav");
    // song.path includes the singer's folder, so that folder is created before any tool writes
    // there.
    const QString output = library + QLatin1Char('/') + song.path;
    if (!QDir().mkpath(QFileInfo(output).path())) {
        *error = QStringLiteral("cannot create a folder for %1").arg(output);
        return false;
    }
    return Run(QStringLiteral("espeak-ng"),
               {QStringLiteral("-v"), song.voice, QStringLiteral("-s"), QStringLiteral("140"),
                QStringLiteral("-w"), speech, song.title},
               error) &&
           Run(QStringLiteral("sox"), TuneArguments(song, tune), error) &&
           Run(QStringLiteral("sox"),
               {speech, tune, QStringLiteral("-C"), QStringLiteral("3"), output}, error) &&
           WriteTags(output, song, track, error);
}

SampleLibrary::Result Failed(QString error) {
    return {SampleLibrary::Outcome::Failed, std::move(error)};
}

}  // namespace

// Built once on first call. Each entry follows SampleSong's field order: path, title, singer,
// voice, wave, notes, note length, gain, cover colour. The sawtooth and square songs get negative
// gain.
const std::vector<SampleSong>& SampleLibrary::Songs() {
    static const std::vector<SampleSong> songs = {
        {QStringLiteral("林小雨/晴天.ogg"), QStringLiteral("晴天"), QStringLiteral("林小雨"),
         QStringLiteral("cmn"), QStringLiteral("pluck"),
         QStringLiteral("E4 G4 A4 G4 E4 D4 C4 D4 E4 G4 E4 C4"), 0.38, 0, QColor(0xf2, 0xa6, 0x3b)},
        {QStringLiteral("林小雨/七里香.ogg"), QStringLiteral("七里香"), QStringLiteral("林小雨"),
         QStringLiteral("cmn"), QStringLiteral("sine"),
         QStringLiteral("C5 A4 G4 E4 G4 A4 C5 D5 C5 A4 G4 A4"), 0.4, 0, QColor(0x5f, 0xb0, 0x6a)},
        {QStringLiteral("夜航乐队/重庆森林.ogg"), QStringLiteral("重庆森林"),
         QStringLiteral("夜航乐队"), QStringLiteral("cmn"), QStringLiteral("triangle"),
         QStringLiteral("A3 C4 E4 A4 G4 E4 C4 E4 D4 B3 G3 A3"), 0.42, 0, QColor(0x2f, 0x7d, 0x6e)},
        {QStringLiteral("Vinylo 合唱团/月光小夜曲.ogg"), QStringLiteral("月光小夜曲"),
         QStringLiteral("Vinylo 合唱团"), QStringLiteral("cmn"), QStringLiteral("sine"),
         QStringLiteral("G4 G4 D5 D5 E5 E5 D5 C5 C5 B4 B4 A4"), 0.36, 0, QColor(0x3d, 0x4f, 0xa8)},
        {QStringLiteral("The Harbour Lights/Morning Tide.ogg"), QStringLiteral("Morning Tide"),
         QStringLiteral("The Harbour Lights"), QStringLiteral("en"), QStringLiteral("sawtooth"),
         QStringLiteral("D4 F#4 A4 D5 A4 F#4 D4 E4 G4 B4 A4 D4"), 0.34, -12,
         QColor(0x2a, 0x8f, 0xc9)},
        {QStringLiteral("Nina Vale/Paper Planes.ogg"), QStringLiteral("Paper Planes"),
         QStringLiteral("Nina Vale"), QStringLiteral("en"), QStringLiteral("square"),
         QStringLiteral("C5 C5 G4 G4 A4 A4 G4 F4 F4 E4 E4 C4"), 0.3, -14, QColor(0xd6, 0x4f, 0x7a)},
        {QStringLiteral("Los Pájaros/Café Olé.ogg"), QStringLiteral("Café Olé"),
         QStringLiteral("Los Pájaros"), QStringLiteral("es"), QStringLiteral("pluck"),
         QStringLiteral("A4 C5 E5 A5 E5 C5 A4 E4 G4 B4 D5 A4"), 0.26, 0, QColor(0xc2, 0x4a, 0x2c)},
    };
    return songs;
}

// True only if the marker opens and its whole content equals kMarkerText. A missing marker or one
// with other text counts as no library.
bool SampleLibrary::IsMade(const QString& folder) {
    QFile marker(folder + QLatin1Char('/') + QString::fromUtf16(kMarkerName));
    return marker.open(QIODevice::ReadOnly) && marker.readAll() == kMarkerText;
}

SampleLibrary::Result SampleLibrary::Make(const QString& folder) {
    if (IsMade(folder))
        return {Outcome::AlreadyThere, {}};
    const QDir target(folder);
    // Hidden entries count too, so a folder holding anything without a matching marker is refused.
    // This includes a sample library made with a different marker text.
    if (target.exists() && !target.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        return Failed(QStringLiteral("%1 is not empty and holds no sample library; it is left "
                                     "alone")
                          .arg(folder));
    // cleanPath drops a trailing slash first, so "music/samples/" yields the parent "…/music"
    // rather than "…/music/samples".
    const QString parent = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    if (!QDir().mkpath(parent))
        return Failed(QStringLiteral("cannot create %1").arg(parent));

    // The work folder sits in the target's parent with a leading dot, so the final rename only
    // moves it within that parent. The XXXXXX becomes random characters. The scratch folder holds
    // only the intermediate wav files.
    QTemporaryDir work(parent + QStringLiteral("/.vinylo-sample-XXXXXX"));
    QTemporaryDir scratch;
    if (!work.isValid() || !scratch.isValid())
        return Failed(QStringLiteral("cannot create a work folder in %1").arg(parent));
    QString error;
    unsigned track = 1;
    for (const SampleSong& song : Songs()) {
        if (!MakeSong(song, track++, work.path(), scratch.path(), &error))
            return Failed(error);
    }
    QFile marker(work.path() + QLatin1Char('/') + QString::fromUtf16(kMarkerName));
    // write returns a negative count on error. flush makes the marker reach the file before the
    // folder is renamed into place.
    if (!marker.open(QIODevice::WriteOnly) || marker.write(kMarkerText) < 0 || !marker.flush())
        return Failed(QStringLiteral("cannot write %1").arg(marker.fileName()));
    marker.close();
    // An empty folder may stand where the library goes (made by hand, or by
    // an interrupted run); renaming replaces nothing.
    if (target.exists())
        QDir().rmdir(folder);
    // The rename fails if a folder still stands at the target, for example when rmdir above could
    // not remove it.
    if (!QDir().rename(work.path(), folder))
        return Failed(QStringLiteral("cannot move the songs into %1").arg(folder));
    // Only after a successful rename: otherwise QTemporaryDir would delete its path, which is now
    // the finished library, when it goes out of scope.
    work.setAutoRemove(false);
    return {Outcome::Made, {}};
}

// Positions are fractions of s, so the layout follows kCoverSize. At 400 px the record's centre is
// (256, 160) with radius 132.
QByteArray SampleLibrary::CoverJpeg(const SampleSong& song) {
    const double s = kCoverSize;
    QImage image(kCoverSize, kCoverSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient background(0, 0, s, s);
    background.setColorAt(0.0, song.colour.lighter(135));
    background.setColorAt(1.0, song.colour.darker(170));
    painter.fillRect(image.rect(), background);

    // A record sliding out of the sleeve, top right.
    const QPointF centre(s * 0.64, s * 0.40);
    const double radius = s * 0.33;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x14, 0x15, 0x1a));
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(Qt::NoBrush);
    // Grooves run from 0.42 to 0.97 of the radius, every s/90 pixels. At 400 px that is radii 55.4
    // up to 126.6 in steps of about 4.44, which gives 17 faint rings.
    for (double r = radius * 0.42; r < radius * 0.97; r += s / 90.0) {
        painter.setPen(QPen(QColor(255, 255, 255, 22), 1.0));
        painter.drawEllipse(centre, r, r);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(song.colour.lighter(120));
    // The coloured label is 0.34 of the radius (about 45 px) and the spindle hole 0.05 (about 7
    // px).
    painter.drawEllipse(centre, radius * 0.34, radius * 0.34);
    painter.setBrush(QColor(0xf5, 0xf1, 0xe8));
    painter.drawEllipse(centre, radius * 0.05, radius * 0.05);

    // The title and the singer, bottom left, over a soft shade.
    QLinearGradient shade(0, s * 0.6, 0, s);
    shade.setColorAt(0.0, QColor(0, 0, 0, 0));
    shade.setColorAt(1.0, QColor(0, 0, 0, 150));
    painter.fillRect(QRectF(0, s * 0.6, s, s * 0.4), shade);
    QFont font;
    font.setFamilies(ui::skin::CjkFamilies(QStringLiteral("微软雅黑")));
    font.setPixelSize(46);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF titleBox(s * 0.07, s * 0.70, s * 0.86, s * 0.15);
    // A long title is cut with an ellipsis to the box width, 344 px at this size, measured in the
    // 46 px bold font just set.
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(song.title, Qt::ElideRight,
                                                      static_cast<int>(titleBox.width())));
    font.setPixelSize(22);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 220));
    painter.drawText(QRectF(s * 0.07, s * 0.85, s * 0.86, s * 0.08),
                     Qt::AlignLeft | Qt::AlignVCenter, song.singer);
    font.setPixelSize(16);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 190));
    painter.drawText(QRectF(s * 0.07, s * 0.05, s * 0.5, s * 0.06),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VINYLO"));
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

}  // namespace vinylo::jukebox

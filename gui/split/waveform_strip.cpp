/*
 * Reads a source's levels on a worker thread and draws them, with cuts, silences and cursor, on
 * one time scale in hundredths of a second. The worker touches no widget state: it posts copies of
 * its levels as queued calls, and TakeLevels stores them on the GUI thread. A shared flag tells
 * the worker to stop, and a read number lets TakeLevels drop calls that were still queued when the
 * source changed. Painting reduces the levels to one bin per pixel column and keeps the result
 * until new levels or a resize clear it.
 */
#include "gui/split/waveform_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <utility>

#include "cuts/cut_point.h"
#include "gui/split/split_texts.h"

namespace coupilo::gui {

namespace {

// The strip's level scale: its middle line is kFloorDb and below, its edges 0 dBFS.
constexpr double kFloorDb = -60.0;
// How often a read shows what it has decoded so far.
constexpr std::chrono::milliseconds kLiveStep{200};

// Share of the half height for a level: -30 dB gives (-30 + 60) / 60 = 0.5. Anything at or below
// -60 dB gives 0, anything above 0 dB gives 1.
double HeightOf(double levelDb) {
    return std::clamp((levelDb - kFloorDb) / -kFloorDb, 0.0, 1.0);
}

QString TimeText(std::int32_t position) {
    return QString::fromStdString(cuts::FormatCutTime(cuts::CutTime::At(position)));
}

}  // namespace

WaveformStrip::WaveformStrip(QWidget* parent) : QWidget(parent) {
    setToolTip(QString::fromUtf8(kWaveformToolTip));
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer erases the background, so paintEvent must fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The thread's own destructor would join but not set m_stop, so it would wait for the whole file
// to be read.
WaveformStrip::~WaveformStrip() { StopReading(); }

// Blocks until the worker has ended. Calls it posted earlier may still be queued afterwards, which
// is why ClearSource also changes the read number.
void WaveformStrip::StopReading() {
    if (m_stop) {
        m_stop->store(true);
    }
    // The read stops at its next step, a few milliseconds of decoding away.
    if (m_reader.joinable()) {
        m_reader.join();
    }
    m_stop.reset();
    m_reading = false;
}

// The cut positions stay, since they come from the duration list and not from the read.
void WaveformStrip::ClearSource() {
    StopReading();
    ++m_readNumber;  // anything the old read had posted is dropped
    m_blocks.clear();
    m_columns.clear();
    m_silences.clear();
    m_cursor.reset();
    m_ended.reset();
    m_estimatedDuration = 0;
    update();
}

void WaveformStrip::SetSource(const std::filesystem::path& source, std::int32_t durationHundredths,
                              bool acceptVariableBitRate) {
    ClearSource();
    // A negative duration counts as unknown, that is 0.
    m_estimatedDuration = std::max(durationHundredths, 0);
    // Without a decoder no thread starts, but the estimated duration is kept, so cuts and cursor
    // still have a scale.
    if constexpr (!COUPILO_HAS_DECODER) {
        m_ended = cuts::SilenceSearchStatus::DecoderRefused;
        return;
    }
    m_reading = true;
    // Owned jointly by the strip and the worker, so the flag outlives whichever lets go first.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    const std::uint64_t number = m_readNumber;
    // The path, flag and number are captured by value: the caller's path may be gone while the
    // thread runs, and m_readNumber belongs to the GUI thread.
    m_reader = std::jthread([this, source, stop, number, acceptVariableBitRate] {
        auto lastShown = std::chrono::steady_clock::now();
        const cuts::LevelRead read = cuts::ReadLevelsLive(
            source, [&](const std::vector<float>& blocks, std::uint64_t, std::uint64_t) {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastShown >= kLiveStep && !stop->load()) {
                    lastShown = now;
                    // Sends a copy of all levels so far, not just the new ones, as TakeLevels
                    // replaces what it holds. The empty status is ignored while the read has not
                    // ended.
                    QMetaObject::invokeMethod(
                        this, [this, number, blocks] { TakeLevels(number, blocks, false, {}); },
                        Qt::QueuedConnection);
                }
                // False makes the read give up, so a stop takes effect at the next callback.
                return !stop->load();
            },
            acceptVariableBitRate);
        // A stop set just after this test still lets the call through; the read number then
        // catches it.
        if (!stop->load()) {
            QMetaObject::invokeMethod(
                this,
                [this, number, blocks = std::move(read.blockLevelsDb), status = read.status]() mutable {
                    TakeLevels(number, std::move(blocks), true, status);
                },
                Qt::QueuedConnection);
        }
    });
}

// Runs on the GUI thread. If read 3 posted a call and ClearSource has since raised the number to
// 4, the call is dropped before it changes anything.
void WaveformStrip::TakeLevels(std::uint64_t read, std::vector<float> blocks, bool ended,
                               cuts::SilenceSearchStatus status) {
    if (read != m_readNumber) {
        return;  // a read of a source given up since
    }
    m_blocks = std::move(blocks);
    if (ended) {
        m_ended = status;
        if (m_reader.joinable()) {
            m_reader.join();  // its last act was to post this
        }
        m_stop.reset();
        m_reading = false;
    }
    m_columns.clear();
    update();
    // Emitted last, so a slot finds the final status and levels and may even start another read.
    if (ended) {
        emit LevelsRead();
    }
}

void WaveformStrip::SetCutPositions(std::vector<std::int32_t> positions) {
    m_cuts = std::move(positions);
    update();
}

void WaveformStrip::SetSilences(std::vector<cuts::Silence> silences) {
    m_silences = std::move(silences);
    update();
}

// There is one block per hundredth, so the block count is a length. With an estimate of 24000 and
// 6000 blocks read so far the scale stays 24000; once the read ends with 23950 blocks it becomes
// 23950. A read that ended with no blocks leaves the estimate in use.
std::int32_t WaveformStrip::DurationPositions() const {
    const auto read = static_cast<std::int32_t>(m_blocks.size());
    if (m_ended && read > 0) {
        return read;  // the decoded audio says how long it is
    }
    return std::max(m_estimatedDuration, read);
}

// With 800 pixels over 24000 hundredths, x = 200 gives 6000. The product is taken in 64 bits
// because long sources would overflow 32, and the clamp handles an x outside the strip.
std::int32_t WaveformStrip::PositionAt(int x) const {
    const std::int64_t duration = DurationPositions();
    const int w = std::max(width(), 1);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{x} * duration / w, 0, duration));
}

// The inverse scale: 6000 of 24000 on 800 pixels is column 200. A position equal to the duration
// gives width(), one past the last column, so paintEvent limits its lines to w - 1.
int WaveformStrip::ColumnOf(std::int32_t position) const {
    const std::int64_t duration = std::max(DurationPositions(), 1);
    return static_cast<int>(std::int64_t{position} * width() / duration);
}

// The bins are one per pixel column, so another width makes them useless.
void WaveformStrip::resizeEvent(QResizeEvent* event) {
    m_columns.clear();
    QWidget::resizeEvent(event);
}

void WaveformStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && DurationPositions() > 0) {
        m_cursor = PositionAt(event->position().toPoint().x());
        update();
    }
    QWidget::mousePressEvent(event);
}

// The base handler is not called, because QWidget's version would run mousePressEvent again.
void WaveformStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && DurationPositions() > 0) {
        m_cursor = PositionAt(event->position().toPoint().x());
        update();
        emit CursorTimeChosen(*m_cursor);
    }
}

// Layers are painted from back to front: background, silences, levels, cut markers, cursor, note,
// frame.
void WaveformStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, QColor(252, 252, 250));
    const std::int32_t duration = DurationPositions();
    const int w = width();
    const int middle = height() / 2;
    const int half = std::max(middle - 1, 1);
    if (duration <= 0) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        const char* text = !m_ended ? kWaveformNoSource : COUPILO_HAS_DECODER ? kWaveformNoAudio : kWaveformNoDecoder;
        painter.drawText(all, Qt::AlignCenter, QString::fromUtf8(text));
    } else {
        for (const cuts::Silence& silence : m_silences) {
            const int left = ColumnOf(silence.startPosition);
            // At least one pixel wide: at 30 hundredths per pixel, a silence of 20 could otherwise
            // vanish.
            const int right = std::max(ColumnOf(silence.endPosition), left + 1);
            painter.fillRect(QRect(left, 0, right - left, height()), QColor(255, 226, 160));
        }
        if (m_columns.empty() && !m_blocks.empty()) {
            // Column x shows the blocks of its hundredths, as far as they were read.
            m_columns.reserve(static_cast<std::size_t>(w));
            for (int x = 0; x < w; ++x) {
                // Columns are spread over the full duration, not the blocks read, so a
                // quarter-read file fills about the left quarter.
                const cuts::BinSpan span =
                    cuts::BinBlocks(static_cast<std::size_t>(x), static_cast<std::size_t>(w),
                                    static_cast<std::size_t>(duration));
                if (span.first >= m_blocks.size()) {
                    break;
                }
                // The last span may reach past the blocks read so far and is cut to what exists.
                const std::size_t count = std::min(span.count, m_blocks.size() - span.first);
                m_columns.push_back(cuts::LevelOfSpan(m_blocks, {span.first, count}));
            }
        }
        painter.setPen(QColor(210, 210, 210));
        painter.drawLine(0, middle, w, middle);
        // The dark RMS line goes over the lighter peak line, so the peak shows only beyond it.
        // With half = 39, a level of -30 dB reaches 19 pixels each way.
        for (std::size_t x = 0; x < m_columns.size(); ++x) {
            const int peak = static_cast<int>(HeightOf(m_columns[x].peakDb) * half);
            const int rms = static_cast<int>(HeightOf(m_columns[x].rmsDb) * half);
            const int column = static_cast<int>(x);
            painter.setPen(QColor(150, 180, 225));
            painter.drawLine(column, middle - peak, column, middle + peak);
            painter.setPen(QColor(35, 75, 150));
            painter.drawLine(column, middle - rms, column, middle + rms);
        }
        // The markers, each with the number of the track it begins.
        QFont small = font();
        // A font sized in pixels reports -1 points; the lower limit of 6 covers that as well.
        small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
        painter.setFont(small);
        const QFontMetrics metrics(small);
        for (std::size_t i = 0; i < m_cuts.size(); ++i) {
            // A cut at or past the end is drawn in the last column instead of outside the strip.
            const int x = std::min(ColumnOf(m_cuts[i]), w - 1);
            painter.setPen(QColor(20, 110, 40));
            painter.drawLine(x, 0, x, height());
            const QString number = QString::number(i + 1);
            const QRect label(x + 1, 0, metrics.horizontalAdvance(number) + 4, metrics.height());
            painter.fillRect(label, QColor(20, 110, 40));
            painter.setPen(Qt::white);
            painter.drawText(label, Qt::AlignCenter, number);
        }
        if (m_cursor) {
            const int x = std::min(ColumnOf(*m_cursor), w - 1);
            painter.setPen(QColor(210, 30, 30));
            painter.drawLine(x, 0, x, height());
            const QString time = TimeText(*m_cursor);
            painter.drawText(QRect(0, height() - metrics.height() - 1, w - 2, metrics.height()),
                             Qt::AlignRight | Qt::AlignVCenter, time);
        }
        QString note;
        // A running read comes first; a status of Found adds no note.
        if (m_reading) {
            note = QString::fromUtf8(kWaveformReading);
        } else if (m_ended && *m_ended == cuts::SilenceSearchStatus::DecoderRefused) {
            note = QString::fromUtf8(COUPILO_HAS_DECODER ? kWaveformNoAudio : kWaveformNoDecoder);
        } else if (m_ended && *m_ended != cuts::SilenceSearchStatus::Found) {
            // The file changed or failed since it was chosen: what was read stays drawn.
            note = QString::fromUtf8(kWaveformPartial).arg(TimeText(static_cast<std::int32_t>(m_blocks.size())));
        }
        if (!note.isEmpty()) {
            painter.setPen(QColor(90, 90, 90));
            painter.drawText(QRect(4, height() - metrics.height() - 1, w - 8, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, note);
        }
    }
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws the right and bottom edges just outside the given rectangle, hence the
    // -1.
    painter.drawRect(all.adjusted(0, 0, -1, -1));
}

}  // namespace coupilo::gui

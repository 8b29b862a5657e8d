#pragma once
// The source's levels as a strip below the split page: peak and RMS per pixel
// column over the whole duration, a marker with its track number at each time
// of the duration list, the silences of the last search shaded, and a cursor.
// The levels are read on a thread of the strip's own as soon as a source is
// given; a new source, a clear or the strip's end stops that read.
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cuts/level_bins.h"
#include "cuts/silence_detector.h"

namespace coupilo::gui {

class WaveformStrip : public QWidget {
    Q_OBJECT
public:
    explicit WaveformStrip(QWidget* parent = nullptr);
    ~WaveformStrip() override;

    // Starts reading `source`; `durationHundredths` (from the frame data) scales
    // the strip until the levels say how long the audio is. Called on the GUI thread.
    // With `acceptVariableBitRate` a variable-rate source is read too.
    void SetSource(const std::filesystem::path& source, std::int32_t durationHundredths,
                   bool acceptVariableBitRate = false);
    // Stops any read and forgets the source, its levels, silences and cursor.
    void ClearSource();
    // The positions of the duration list's lines, in list order; line i begins track i + 1.
    void SetCutPositions(std::vector<std::int32_t> positions);
    void SetSilences(std::vector<cuts::Silence> silences);

    const std::vector<std::int32_t>& CutPositions() const { return m_cuts; }
    const std::vector<cuts::Silence>& Silences() const { return m_silences; }
    std::optional<std::int32_t> CursorPosition() const { return m_cursor; }
    bool IsReading() const { return m_reading; }
    // How the last read ended; empty while it runs or when there is none.
    std::optional<cuts::SilenceSearchStatus> ReadStatus() const { return m_ended; }
    // The levels read so far, one per hundredth of a second.
    const std::vector<float>& BlockLevels() const { return m_blocks; }
    // The audio's length in hundredths as the strip scales it.
    std::int32_t DurationPositions() const;
    // The position under pixel column `x`, and the column of a position.
    std::int32_t PositionAt(int x) const;
    int ColumnOf(std::int32_t position) const;

signals:
    // A double-click: the cursor's position, for the list.
    void CursorTimeChosen(std::int32_t position);
    // The read has ended, whatever its outcome.
    void LevelsRead();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StopReading();
    void TakeLevels(std::uint64_t read, std::vector<float> blocks, bool ended, cuts::SilenceSearchStatus status);

    std::jthread m_reader;
    std::shared_ptr<std::atomic<bool>> m_stop;  // the running read's
    std::uint64_t m_readNumber = 0;             // of the latest read asked for
    bool m_reading = false;
    std::optional<cuts::SilenceSearchStatus> m_ended;
    std::int32_t m_estimatedDuration = 0;
    std::vector<float> m_blocks;
    std::vector<cuts::LevelBin> m_columns;  // m_blocks reduced to the strip's width
    std::vector<std::int32_t> m_cuts;
    std::vector<cuts::Silence> m_silences;
    std::optional<std::int32_t> m_cursor;
};

}  // namespace coupilo::gui

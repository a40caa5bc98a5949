#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace Ferrowind {

// The kinds of page the art sheet has a cell for; the raw value is the cell's index on the 3 × 3
// sheet, read left to right, top to bottom.
enum class ContextDoodleTopic {
    overview = 0,
    explore = 1,
    applications = 2,
    sources = 3,
    projects = 4,
    telemetry = 5,
    cleanup = 6,
    thanks = 7,
    skills = 8,
};

std::optional<ContextDoodleTopic> contextDoodleTopicFromRawValue(int rawValue);

// The application's images, loaded once per process; a missing or unreadable image stays missing.
namespace ContextArtLoader {

// The art resource of that name, or a null image when there is none.
QImage image(const QString& name);

} // namespace ContextArtLoader

// One cell of the page-art sheet, stretched to fill the widget (its proportions are not kept).
// Draws nothing when the sheet is missing. Takes no clicks.
class ContextDoodleArt : public QWidget {
    Q_OBJECT
public:
    explicit ContextDoodleArt(ContextDoodleTopic topic, QWidget* parent = nullptr);

    ContextDoodleTopic topic() const { return topic_; }
    void setTopic(ContextDoodleTopic topic);

    // Draws from another sheet than the application's ("PageDoodles"); a null image draws nothing.
    void setSheet(const QImage& sheet);

    // The application's page-art sheet, loaded once.
    static const QImage& sheet();

    // The source rectangle of a topic's cell on a sheet of that size.
    static QRectF cellRect(ContextDoodleTopic topic, const QSizeF& sheetSize);

    // Paints a topic's cell of `sheet` stretched over `target`.
    static void paintCell(QPainter& painter, const QRectF& target, const QImage& sheet, ContextDoodleTopic topic);

    // The application icon: the skills cell (bottom right) at 512 × 512, or nothing without a sheet.
    static std::optional<QImage> appIcon();
    static std::optional<QImage> appIcon(const QImage& sheet);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContextDoodleTopic topic_;
    std::optional<QImage> sheetOverride_;
};

// The large hero picture, scaled to fit with its proportions kept; the skills cell when it is missing.
class ContextHeroArt : public QWidget {
    Q_OBJECT
public:
    explicit ContextHeroArt(QWidget* parent = nullptr);

    static const QImage& hero();
    void setHero(const QImage& hero);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> heroOverride_;
};

} // namespace Ferrowind

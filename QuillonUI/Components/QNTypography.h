#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace QuillonUI {

// The platform weight for a CSS-style numeric weight: light below 350, regular below 450, medium
// below 550, semibold below 650, bold below 750, heavy (ExtraBold) from 750 on and for NaN.
QFont::Weight fontWeight(double css);

// Type roles, declared for users of the kit; sizes in points.
struct QNType {
    enum class Role { display, text, mono, eyebrow };
    Role role = Role::text;
    double size = 0;
    friend bool operator==(const QNType&, const QNType&) = default;

    static QNType display(double size) { return {Role::display, size}; }
    static QNType text(double size) { return {Role::text, size}; }
    static QNType mono(double size) { return {Role::mono, size}; }
    static QNType eyebrow() { return {Role::eyebrow, 0}; }
};

// A font of `family` at `size` points (1 pt = 1 px); without a weight the face's regular one.
QFont qnFont(
    const QString& family, double size, std::optional<QFont::Weight> weight = std::nullopt, bool italic = false);

} // namespace QuillonUI

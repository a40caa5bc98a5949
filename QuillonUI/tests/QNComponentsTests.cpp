/*
 * Checks the button, card, status pill and section header widgets against fixed sizes, fonts and
 * palette colours, then renders them together in one picture per palette. Qt Test runs the
 * function ending in _data first and calls its partner once per row, so those two must agree on
 * column names and types. Widgets are built under a frame on the stack, which deletes them when
 * the test returns. Where a look depends on the palette, the theme is set on that frame and has to
 * reach the children.
 */
#include "QuillonUI/Components/QNButtonStyle.h"
#include "QuillonUI/Components/QNCard.h"
#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNEyebrow.h"
#include "QuillonUI/Components/QNLede.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNSectionHeader.h"
#include "QuillonUI/Components/QNStatusPill.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace QuillonUI;

class QNComponentsTests : public QObject {
    Q_OBJECT
private slots:
    void buttonKinds_data()
    {
        // Values must be streamed in column order and with the exact column type: 22.0 rather than
        // 22, because Qt Test stops on a type mismatch. The kind travels as an int and is cast
        // back to the enum in buttonKinds().
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("label");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("ring");
        QTest::addColumn<double>("padding");
        QTest::addColumn<double>("height");
        const QNPalette& p = QNPalette::ink();
        const QColor none(Qt::transparent);
        QTest::newRow("brand") << int(QNButtonStyle::Kind::brand) << p.brandForeground << p.brand << none << 22.0
                               << 46.0;
        QTest::newRow("solid") << int(QNButtonStyle::Kind::solid) << p.primaryForeground << p.primary << none << 22.0
                               << 46.0;
        QTest::newRow("outline") << int(QNButtonStyle::Kind::outline) << p.foreground << none << p.border << 22.0
                                 << 46.0;
        QTest::newRow("link") << int(QNButtonStyle::Kind::link) << p.brand << none << none << 4.0 << 32.0;
    }

    void buttonKinds()
    {
        QFETCH(int, kind);
        QFETCH(QColor, label);
        QFETCH(QColor, fill);
        QFETCH(QColor, ring);
        QFETCH(double, padding);
        QFETCH(double, height);
        const QNButtonStyle style {QNButtonStyle::Kind(kind)};
        const QNButtonStyle::Look look = style.look(QNPalette::ink());
        QCOMPARE(look.label, label);
        // QColor compares all its channels, so a white with alpha 0 would differ from
        // Qt::transparent, which is black with alpha 0. Whatever is fully transparent is folded
        // into that one value before comparing.
        QCOMPARE(look.fill.alpha() == 0 ? QColor(Qt::transparent) : look.fill, fill);
        QCOMPARE(look.ring.alpha() == 0 ? QColor(Qt::transparent) : look.ring, ring);
        QCOMPARE(look.horizontalPadding, padding);
        QCOMPARE(look.minimumHeight, height);

        QWidget frame;
        qnTheme(&frame, QNPalette::ink());
        auto* button = new QNButton(QStringLiteral("Open Library"), style, &frame);
        QCOMPARE(button->shownText(), QStringLiteral("open library"));
        QCOMPARE(button->sizeHint().height(), int(height));
        const QFontMetricsF metrics(QNButtonStyle::labelFont(QNPalette::ink()));
        // The expected width is the advance of the lower-cased label plus the padding on both
        // sides. A size hint holds whole pixels, hence the tolerance: an advance of 90.4 with
        // padding 22 gives 134.4, and 134 or 135 passes.
        QVERIFY(
            qAbs(button->sizeHint().width() - (metrics.horizontalAdvance(QStringLiteral("open library")) + 2 * padding))
            <= 1);
        QCOMPARE(QNButtonStyle::labelFont(QNPalette::ink()).weight(), QFont::DemiBold);
        QCOMPARE(QNButtonStyle::labelFont(QNPalette::ink()).pixelSize(), 16);
    }

    void buttonPressShrinksAndReactsOverItsCapsule()
    {
        QWidget frame;
        auto* button = new QNButton(QStringLiteral("Link"), qnLink(), &frame);
        // No layout sizes the button here, so it would keep a default size and the points clicked
        // below would miss their places.
        button->resize(button->sizeHint());
        // Lets show() make the widgets visible to Qt's event handling without putting a window on
        // the screen.
        frame.setAttribute(Qt::WA_DontShowOnScreen);
        frame.show();
        int clicks = 0;
        connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        // Just inside the left padding, beside the letters, on the capsule's middle line.
        const QPoint edge(button->height() / 2, button->height() / 2);
        QTest::mousePress(button, Qt::LeftButton, {}, edge);
        // The press is animated, so the macro runs the event loop until the value arrives.
        // Releasing only at 1.0 makes the way back start from a full press.
        QTRY_COMPARE_WITH_TIMEOUT(button->pressProgress(), 1.0, 2000);
        QTest::mouseRelease(button, Qt::LeftButton, {}, edge);
        QCOMPARE(clicks, 1);
        QTRY_COMPARE_WITH_TIMEOUT(button->pressProgress(), 0.0, 2000);
        // A corner outside the capsule is not the button.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1), 600);
        // At a height of 32, the left cap has radius 16 around (16, 16), and (1, 1) lies about 21
        // away from that centre, so the count must stay at the earlier click. The size is printed
        // because the outcome depends on it.
        QVERIFY2(clicks == 1, qPrintable(QStringLiteral("size %1x%2").arg(button->width()).arg(button->height())));
    }

    void cardRadiusAndShadow_data()
    {
        QTest::addColumn<QNPalette>("palette");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("opacity");
        QTest::newRow("ink") << QNPalette::ink() << 14.0 << 0.3;
        QTest::newRow("base") << QNPalette::base() << 16.0 << 0.06;
        QTest::newRow("paper") << QNPalette::paper() << 10.0 << 0.06;
    }

    void cardRadiusAndShadow()
    {
        QFETCH(QNPalette, palette);
        QFETCH(double, radius);
        QFETCH(double, opacity);
        QWidget frame;
        auto* card = new QNCard(20, &frame);
        // The theme arrives after the card is built, so radius and shadow must follow a later
        // theme and not just the one found at construction.
        qnTheme(&frame, palette);
        QCOMPARE(card->cornerRadius(), radius);
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(card->graphicsEffect());
        QVERIFY(shadow);
        // An alpha held in 8 bits moves in steps of 1/255, so 0.06 can become 15/255 = 0.0588. The
        // tolerance covers such a step.
        QVERIFY(qAbs(shadow->color().alphaF() - opacity) < 0.005);
        // rgb() reports the colour as opaque, with 0xff in the top byte. Masking that off leaves 0
        // for black alone.
        QCOMPARE(shadow->color().rgb() & 0xffffff, 0u);
        QCOMPARE(shadow->blurRadius(), 18.0);
        QCOMPARE(shadow->offset(), QPointF(0, 8));
        QCOMPARE(card->contentLayout()->contentsMargins(), QMargins(20, 20, 20, 20));
    }

    void statusPillTones()
    {
        const QNPalette& p = QNPalette::paper();
        using Tone = QNStatusPill::Tone;
        QCOMPARE(QNStatusPill::toneColor(p, Tone::neutral), p.mutedForeground);
        QCOMPARE(QNStatusPill::toneColor(p, Tone::success), p.success);
        QCOMPARE(QNStatusPill::toneColor(p, Tone::danger), p.destructive);
        QCOMPARE(QNStatusPill::toneColor(p, Tone::warning), p.warning);
        QCOMPARE(QNStatusPill::toneColor(p, Tone::brand), p.brand);
        const QColor tint = QNStatusPill::tintColor(p, Tone::neutral);
        QCOMPARE(tint.rgb(), p.mutedForeground.rgb());
        // The tolerance is tighter than an 8-bit alpha allows: 0.12 rounded to 31/255 is 0.1216
        // and would fail. The tint's alpha has to be set as a fraction.
        QVERIFY(qAbs(tint.alphaF() - 0.12) < 0.001);
        // value(0) yields an empty string for an empty list, so a font without families fails the
        // comparison instead of stopping the program.
        QCOMPARE(QNStatusPill::textFont(p).families().value(0), QStringLiteral("Geist Mono"));
        QCOMPARE(QNStatusPill::textFont(p).pixelSize(), 11);
        QCOMPARE(QNStatusPill::textFont(p).weight(), QFont::Medium);
    }

    void sectionHeaderParts()
    {
        QNSectionHeader bare(std::nullopt, QStringLiteral("Title"), std::nullopt, std::nullopt, Qt::AlignLeft, 26);
        // An absent eyebrow or lede creates no widget at all, and its accessor returns null;
        // callers have to check before use.
        QVERIFY(!bare.eyebrowView() && !bare.ledeView());
        QCOMPARE(bare.titleView()->size(), 26.0);

        QNSectionHeader trailing(QStringLiteral("Eyebrow"), QStringLiteral("Title"), QStringLiteral("Accent"),
            QStringLiteral("Lede"), Qt::AlignRight, 30);
        QVERIFY(trailing.eyebrowView() && trailing.ledeView());
        // A trailing header still aligns its wrapped lines leading.
        QCOMPARE(trailing.titleView()->textAlignment(), Qt::Alignment(Qt::AlignLeft));
        QNSectionHeader centred(
            std::nullopt, QStringLiteral("Title"), std::nullopt, QStringLiteral("Lede"), Qt::AlignHCenter, 30);
        QCOMPARE(centred.ledeView()->textAlignment(), Qt::Alignment(Qt::AlignHCenter));
    }

    // The shared helper has to add a column named "palette", since that is what snapshots()
    // fetches.
    void snapshots_data() { Testing::addPaletteRows(); }

    void snapshots()
    {
        QFETCH(QNPalette, palette);
        QWidget frame;
        auto* layout = Testing::snapshotColumn(&frame, 28, 22);
        layout->addWidget(
            new QNSectionHeader(QStringLiteral("Skills"), QStringLiteral("Every Skill"), QStringLiteral("in one place"),
                QStringLiteral("Which skills each agent can load, and where they came from."), Qt::AlignLeft, 30));
        // Widgets made without a parent here get one when their layout becomes part of the frame,
        // so the frame owns and deletes them too.
        auto* card = new QNCard(20);
        card->addWidget(new QNEyebrow(QStringLiteral("Status")));
        auto* pills = new QHBoxLayout;
        pills->setSpacing(8);
        using Tone = QNStatusPill::Tone;
        // The first element alone names std::pair. It fixes the element type of the list, and the
        // bare braces after it are converted to that type.
        for (const auto& [text, tone] : {std::pair {"neutral", Tone::neutral}, {"success", Tone::success},
                 {"danger", Tone::danger}, {"warning", Tone::warning}, {"brand", Tone::brand}})
            pills->addWidget(new QNStatusPill(QString::fromLatin1(text), tone));
        pills->addStretch();
        card->contentLayout()->addLayout(pills);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        buttons->addWidget(new QNButton(QStringLiteral("Brand"), qnBrand()));
        buttons->addWidget(new QNButton(QStringLiteral("Solid"), qnSolid()));
        buttons->addWidget(new QNButton(QStringLiteral("Outline"), qnOutline()));
        buttons->addWidget(new QNButton(QStringLiteral("Link"), qnLink()));
        auto* disabled = new QNButton(QStringLiteral("Disabled"), qnOutline());
        disabled->setEnabled(false);
        buttons->addWidget(disabled);
        buttons->addStretch();
        card->contentLayout()->addLayout(buttons);
        layout->addWidget(card);
        layout->addWidget(new QNSectionHeader(QStringLiteral("Centred"), QStringLiteral("A centred header"),
            std::nullopt, QStringLiteral("Its lines are centred."), Qt::AlignHCenter, 22));
        layout->addWidget(new QNSectionHeader(std::nullopt, QStringLiteral("Trailing"), std::nullopt,
            QStringLiteral("Placed at the trailing edge."), Qt::AlignRight, 22));
        layout->addStretch();
        // The check on this line is that saving gave a non-empty result; it compares no pixels
        // itself.
        QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("components"), 620, 640).isEmpty());
    }
};

QTEST_MAIN(QNComponentsTests)
#include "QNComponentsTests.moc"

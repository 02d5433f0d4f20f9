/*
 * Lays out the placeholder as one centred column and fills it in the language its callback
 * reports. The constructor creates the labels and the button first, then draws the symbol and sets
 * the texts, since both steps write into those widgets. A press on the button goes straight to the
 * movie intake, and the view keeps no record of it.
 */
#include "UI/PictureArea/EmptyStateView.h"

#include "Model/MovieIntakeService.h"
#include "UI/Kit/ContrastColours.h"
#include "UI/Kit/SurfaceTextStyle.h"
#include "UI/Kit/SymbolIcon.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The intake is held by reference and has to outlive the view. The language function must be
// callable, as it is first called before the constructor returns.
EmptyStateView::EmptyStateView(MovieIntakeService& movieIntake,
                               std::function<AppLanguage()> language, QWidget* parent)
    : QWidget(parent)
    , m_movieIntake(movieIntake)
    , m_language(std::move(language)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignCenter);

    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    SurfaceTextStyle::apply(*m_title, SurfaceTextStyle::headline(), SurfaceTextStyle::secondary());
    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignCenter);
    SurfaceTextStyle::apply(*m_hint, SurfaceTextStyle::subheadline(), SurfaceTextStyle::tertiary());

    m_choose = new QPushButton(this);
    // The one prominent action of the area: filled with the accent colour, made as much darker
    // or lighter as its words need to read 4.5:1 on it.
    m_choose->setDefault(true);
    // The colours are read before the style sheet is set and written into it as fixed values.
    const QPalette colours = m_choose->palette();
    const QColor text = colours.color(QPalette::HighlightedText);
    // Aims at 4.8, a little above the ratio the words need, which leaves some slack.
    const QColor fill = ContrastColours::reaching(colours.color(QPalette::Highlight), {text}, 4.8);
    m_choose->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2;"
                       " border: none; border-radius: 5px; padding: 4px 12px; }"
                       "QPushButton:pressed { background-color: %3; }")
            .arg(fill.name(), text.name(), ContrastColours::mix(fill, Qt::black, 0.2).name()));
    // Asks for the language at the press, so the panel follows a change made since the view was
    // built.
    connect(m_choose, &QPushButton::clicked, this,
            [this] { m_movieIntake.chooseVideo(m_language()); });

    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_hint, 0, Qt::AlignHCenter);
    layout->addWidget(m_choose, 0, Qt::AlignHCenter);

    drawSymbol();
    updateTexts();
}

// Every text is set in one pass from a single answer, so the two languages cannot mix. Any
// language other than Russian gives English.
void EmptyStateView::updateTexts() {
    const bool russian = m_language() == AppLanguage::russian;
    m_title->setText(russian ? QStringLiteral("Нет видео") : QStringLiteral("No Video"));
    m_hint->setText(russian ? QStringLiteral("Перетащите видео сюда или выберите файл")
                            : QStringLiteral("Drop a video here or choose a file"));
    m_choose->setText(russian ? QStringLiteral("Выбрать видео") : QStringLiteral("Choose Video"));
}

QString EmptyStateView::title() const {
    return m_title->text();
}

QString EmptyStateView::hint() const {
    return m_hint->text();
}

void EmptyStateView::drawSymbol() {
    // Made for the widget's pixel density, so the symbol stays sharp on dense screens.
    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("film"), symbolSize,
                                           SurfaceTextStyle::secondary(), devicePixelRatioF()));
}

#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

// A file name on one line in the secondary colour. A name that does not fit is shortened in the
// middle, so that its beginning and its extension stay visible; the whole name is the tooltip.
class SettingFileName : public QWidget {
public:
    SettingFileName(const QString& text, const QFont& font, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // What the line shows at its present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

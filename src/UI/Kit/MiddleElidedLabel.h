#pragma once

#include <QLabel>

// A one-line label that gives way to its neighbours by shortening its text in the middle, so
// that both the beginning and the end of a name stay readable.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    // Up to this width the label keeps its whole text and its neighbours give way first; past
    // it, it is shortened too. 0 (the default): it gives way before any neighbour.
    void setWholeUpTo(int pixels);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShownText();

    QString m_fullText;
    int m_wholeUpTo = 0;
};

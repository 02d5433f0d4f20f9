#pragma once

#include <QObject>
#include <QString>
#include <optional>

// The identifier of the section the help window shows. It is not checked against any list: an
// identifier the shown language lacks leaves the window on that language's first section.
class HelpSelection : public QObject {
    Q_OBJECT
public:
    explicit HelpSelection(QObject* parent = nullptr);

    const std::optional<QString>& sectionID() const { return m_sectionID; }
    void setSectionID(const std::optional<QString>& sectionID);

signals:
    void sectionIDChanged();

private:
    std::optional<QString> m_sectionID;
};

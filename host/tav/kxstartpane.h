#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class KCommand;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// What a main window shows in the documents' place while it holds no tab:
// the ways to a first tab. The entries of commands placed here come first,
// then New Document and Open…; the first entry that can be used takes the
// keyboard whenever the pane appears.
class KxStartPane : public QFrame
{
    Q_OBJECT
public:
    explicit KxStartPane(QWidget* parent = nullptr);
    ~KxStartPane() override;

    void setTitle(const QString& title);
    // An entry that triggers the command and follows its text, state and
    // visibility. The pane does not own the command.
    void addCommand(KCommand* command);
    // The entries that can be used now, in order.
    QList<QAbstractButton*> usableEntries() const;

signals:
    void newDocumentRequested();
    void openRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* makeEntry(const QIcon& icon, const QString& text);
    void place(QAbstractButton* button, int index);

    QLabel* m_title;
    QVBoxLayout* m_entries;
    int m_commandCount = 0;
    QList<QPointer<QAbstractButton>> m_order;
};

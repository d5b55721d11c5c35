#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal standing in for a serial printer: the program opens the
// terminal side by its path, the test reads what arrives on the other side.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isOpen() const { return m_master >= 0; }
    // The terminal side ("/dev/pts/3"), readable and writable by every user.
    const QString& path() const { return m_path; }
    // A descriptor of the terminal side the pair holds open, to read its settings.
    int terminal() const { return m_keeper; }
    // Everything the printer side can read now, without waiting.
    QByteArray readAvailable();
    // Reads until `count` bytes arrived or the bounded wait ends.
    QByteArray read(qsizetype count, int limitMilliseconds = 10000);

private:
    int m_master = -1;
    // Held open so the terminal keeps its settings between the program's opens.
    int m_keeper = -1;
    QString m_path;
};

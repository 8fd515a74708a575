#pragma once
// Each test case runs in a fresh temporary directory that is its working directory, and
// writes its fixture files there with these helpers.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

class TemporaryWorkingDirectory {
public:
    TemporaryWorkingDirectory();
    ~TemporaryWorkingDirectory();
    TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
    TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

    bool isValid() const { return m_entered; }
    QString path() const { return m_dir.path(); }

private:
    QString m_previous;
    QTemporaryDir m_dir;
    bool m_entered = false;
};

// Writes bytes to path, creating missing folders; false on failure.
bool putFile(const QString& path, const QByteArray& bytes);

// The file's bytes, or an empty array when it cannot be read.
QByteArray fileContent(const QString& path);

// Every file below folder (hidden ones too) with its bytes, by path.
QMap<QString, QByteArray> filesBelow(const QString& folder);

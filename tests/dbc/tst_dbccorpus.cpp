#include "canbench/dbc/candbc.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

const QString kCorpusDir = QStringLiteral(CANBENCH_DBC_CORPUS);

// The file's messages with at least one signal line, and its signals, counted from the
// "BO_ " and "SG_ " lines alone (one per message id and signal name). Every one of them
// must arrive in the model. Not counted: messages without signals, which the parser
// skips by design, and comments or value tables naming signals the file does not define.
struct LineCount {
    int messages = 0;
    int signalCount = 0;
};

LineCount countLines(const QByteArray& bytes)
{
    static const QRegularExpression message(QStringLiteral("^\\s*BO_ (\\d+) "));
    static const QRegularExpression signal(QStringLiteral("^\\s*SG_ (\\w+)"));
    QHash<quint32, QSet<QString>> byId;
    quint32 current = 0;
    bool inMessage = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        if (const auto m = message.match(line); m.hasMatch()) {
            current = m.captured(1).toUInt() & 0x1FFFFFFF;
            inMessage = true;
        } else if (const auto s = signal.match(line); s.hasMatch() && inMessage) {
            byId[current].insert(s.captured(1));
        }
    }
    LineCount count;
    for (const auto& names : std::as_const(byId)) {
        count.messages += 1;
        count.signalCount += int(names.size());
    }
    return count;
}

} // namespace

class TestDbcCorpus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachFile_data();
    void eachFile();
    void coverage();

private:
    int m_loaded[2] = {};
    int m_files[2] = {};
    qint64 m_signalLines = 0;
    qint64 m_signalsLoaded = 0;
};

void TestDbcCorpus::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("canbench.dbc.debug=false"));
    QVERIFY(QDir(kCorpusDir).exists());
}

void TestDbcCorpus::eachFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("corpus");
    const char* folders[] = {"opendbc", "cantools"};
    for (int corpus = 0; corpus < 2; ++corpus) {
        QDir dir(kCorpusDir + QLatin1Char('/') + QLatin1String(folders[corpus]));
        for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.dbc")}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(info.fileName())) << info.filePath() << corpus;
    }
}

void TestDbcCorpus::eachFile()
{
    QFETCH(QString, path);
    QFETCH(int, corpus);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const LineCount lines = countLines(file.readAll());

    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("ANSI"));
    const bool loaded = dbc.loadFile(path);
    ++m_files[corpus];
    m_signalLines += lines.signalCount;
    QVERIFY2(loaded, qPrintable(dbc.errorString()));
    ++m_loaded[corpus];
    int messagesWithSignals = 0;
    int signalCount = 0;
    for (int i = 0; i < dbc.messageCount(); ++i) {
        const int n = int(dbc.message(i).signalMap.size());
        messagesWithSignals += n > 0;
        signalCount += n;
    }
    m_signalsLoaded += signalCount;
    QCOMPARE(messagesWithSignals, lines.messages);
    QCOMPARE(signalCount, lines.signalCount);
}

void TestDbcCorpus::coverage()
{
    qInfo("opendbc %d of %d files load, cantools %d of %d; %lld of %lld signal lines arrive", m_loaded[0], m_files[0],
          m_loaded[1], m_files[1], m_signalsLoaded, m_signalLines);
    // Each file is checked in full above; this guards against a corpus that went missing.
    QCOMPARE(m_files[0], 119);
    QCOMPARE(m_files[1], 9);
}

QTEST_GUILESS_MAIN(TestDbcCorpus)
#include "tst_dbccorpus.moc"

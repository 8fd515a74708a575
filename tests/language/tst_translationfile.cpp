#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

// The translation as lupdate leaves it and lrelease reads it: every entry must be done by
// hand, since lrelease quietly skips what is unfinished and the window shows Chinese there.
class TestTranslationFile : public QObject {
    Q_OBJECT

private slots:
    void everyEntryTranslated();
};

namespace {

struct Entry {
    QString context;
    QString source;
    QString translation;
    QString type;  // "unfinished", "obsolete", "vanished" or empty
    bool hasTranslation = false;
};

QList<Entry> readEntries(const QString& path, QString& language, QString& sourceLanguage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QList<Entry> entries;
    QString context;
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("TS")) {
            language = xml.attributes().value(QLatin1String("language")).toString();
            sourceLanguage = xml.attributes().value(QLatin1String("sourcelanguage")).toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            entries.append({context, {}, {}, {}, false});
        } else if (name == QLatin1String("source") && !entries.isEmpty()) {
            entries.last().source = xml.readElementText();
        } else if (name == QLatin1String("translation") && !entries.isEmpty()) {
            entries.last().type = xml.attributes().value(QLatin1String("type")).toString();
            entries.last().translation = xml.readElementText();
            entries.last().hasTranslation = true;
        }
    }
    if (xml.hasError())
        qWarning() << path << xml.errorString();
    return entries;
}

QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression kPlaceholder(QStringLiteral("%\\d+"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& match : kPlaceholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

} // namespace

void TestTranslationFile::everyEntryTranslated()
{
    static const QRegularExpression kChinese(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    for (const QString& path : QStringLiteral(CANBENCH_TS_FILES).split(QLatin1Char(';'))) {
        QString language;
        QString sourceLanguage;
        const QList<Entry> entries = readEntries(path, language, sourceLanguage);
        QVERIFY2(!entries.isEmpty(), qPrintable(path));
        QCOMPARE(language, QStringLiteral("en"));
        QCOMPARE(sourceLanguage, QStringLiteral("zh_CN"));
        QStringList faults;
        for (const Entry& entry : entries) {
            const QString where = entry.context + QStringLiteral(" \"") + entry.source + QStringLiteral("\": ");
            if (!entry.type.isEmpty())
                faults << where + entry.type;
            else if (!entry.hasTranslation || entry.translation.isEmpty())
                faults << where + QStringLiteral("no translation");
            else if (entry.translation.contains(kChinese))
                faults << where + QStringLiteral("Chinese left in \"") + entry.translation + QLatin1Char('"');
            else if (placeholders(entry.source) != placeholders(entry.translation))
                faults << where + QStringLiteral("placeholders differ in \"") + entry.translation + QLatin1Char('"');
        }
        QVERIFY2(faults.isEmpty(), qPrintable(path + QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
    }
}

QTEST_GUILESS_MAIN(TestTranslationFile)
#include "tst_translationfile.moc"

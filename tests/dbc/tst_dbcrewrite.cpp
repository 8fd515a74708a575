#include "canbench/dbc/candbc.h"
#include "canbench/dbc/dbcrewrite.h"

#include <QTest>

namespace {

// The parser's copy of a one-statement text, without the blank lines around it.
QString rewritten(const QString& statement)
{
    const DbcParserText prepared = parserTextFor(statement);
    return prepared.text.trimmed().replace(prepared.renamePrefix, QStringLiteral("<p>"));
}

} // namespace

class TestDbcRewrite : public QObject {
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void sectionsReordered();
    void joinsOnlyClosedComments();
    void prefixNeverInFile();
    void modelHasOriginals();
};

void TestDbcRewrite::statements_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("parserSees");

    QTest::newRow("one-character signal and receiver")
        << " SG_ g : 4|4@1+ (1,0) [0|15] \"\" X,Engine" << "SG_ <p>g : 4|4@1+ (1,0) [0|15] \"\" <p>X,Engine";
    QTest::newRow("message name with a leading digit, one-character transmitter")
        << "BO_ 400 2017_1: 8 X" << "BO_ 400 <p>2017_1: 8 <p>X";
    QTest::newRow("node list") << "BU_: Engine X c" << "BU_: Engine <p>X <p>c";
    QTest::newRow("signal comment") << "CM_ SG_ 300 g \"text\";" << "CM_ SG_ 300 <p>g \"text\";";
    QTest::newRow("node comment") << "CM_ BU_ X \"text\";" << "CM_ BU_ <p>X \"text\";";
    QTest::newRow("signal type") << "SIG_VALTYPE_ 300 f : 1;" << "SIG_VALTYPE_ 300 <p>f : 1;";
    QTest::newRow("multiplex values") << "SG_MUL_VAL_ 400 v M 1-1;" << "SG_MUL_VAL_ 400 <p>v <p>M 1-1;";
    QTest::newRow("transmitters") << "BO_TX_BU_ 400 : X,Engine;" << "BO_TX_BU_ 400 : <p>X,Engine;";
    QTest::newRow("negative keys") << "VAL_ 300 Gear -1 \"a -2 b\" -2147483648 \"c\" 3 \"d\" ;"
                                   << "VAL_ 300 Gear 4294967295 \"a -2 b\" 2147483648 \"c\" 3 \"d\" ;";
    QTest::newRow("missing terminator") << "VAL_ 300 Gear 0 \"P\" 1 \"R\"" << "VAL_ 300 Gear 0 \"P\" 1 \"R\" ;";
    QTest::newRow("environment table untouched") << "VAL_ EnvVar -1 \"x\" ;" << "VAL_ EnvVar -1 \"x\" ;";
    QTest::newRow("numbers without leading zero") << " SG_ Temp : 8|8@1- (.5,-.25) [-.5|+.5] \"a .5 b\" Engine"
                                                  << "SG_ Temp : 8|8@1- (0.5,-0.25) [-0.5|+0.5] \"a .5 b\" Engine";
    QTest::newRow("bare multiplexor mark") << " SG_ Mux m : 0|2@1+ (1,0) [0|3] \"\" Engine"
                                           << "SG_ Mux M : 0|2@1+ (1,0) [0|3] \"\" Engine";
    QTest::newRow("multiplexed signal untouched") << " SG_ Val m1 : 8|8@1+ (1,0) [0|3] \"\" Engine"
                                                  << "SG_ Val m1 : 8|8@1+ (1,0) [0|3] \"\" Engine";
    QTest::newRow("attribute line untouched") << "BA_ \"A\" SG_ 300 g 2;" << "BA_ \"A\" SG_ 300 g 2;";
}

void TestDbcRewrite::statements()
{
    QFETCH(QString, statement);
    QFETCH(QString, parserSees);
    QCOMPARE(rewritten(statement), parserSees);
}

void TestDbcRewrite::sectionsReordered()
{
    const QString text = QStringLiteral(
        "VERSION \"\"\nNS_ :\n\tCM_\n\tBA_\nCM_ \"net\";\nBS_:\nBU_: Engine\nVAL_TABLE_ T 1 \"a\" ;\n"
        "BO_ 1 Ma: 8 Engine\n SG_ Sa : 0|8@1+ (1,0) [0|0] \"\" Engine\nCM_ BO_ 1 \"a\";\nBA_ \"X\" BO_ 1 2;\n"
        "BO_ 2 Mb: 8 Engine\n SG_ Sb : 0|8@1+ (1,0) [0|0] \"\" Engine\nVAL_ 2 Sb 1 \"b\" ;\n");
    const QStringList lines = parserTextFor(text).text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines,
             (QStringList{"VERSION \"\"", "NS_ :", "\tCM_", "\tBA_", "BS_:", "BU_: Engine", "VAL_TABLE_ T 1 \"a\" ;",
                          "BO_ 1 Ma: 8 Engine", " SG_ Sa : 0|8@1+ (1,0) [0|0] \"\" Engine", "BO_ 2 Mb: 8 Engine",
                          " SG_ Sb : 0|8@1+ (1,0) [0|0] \"\" Engine", "CM_ \"net\";", "CM_ BO_ 1 \"a\";",
                          "BA_ \"X\" BO_ 1 2;", "VAL_ 2 Sb 1 \"b\" ;"}));
    QVERIFY(!parserTextFor(text).needsRestore());
}

void TestDbcRewrite::joinsOnlyClosedComments()
{
    const DbcParserText joined = parserTextFor(u"CM_ BO_ 1 \"one\r\ntwo \\\" three\nfour\";\nBA_ \"X\" BO_ 1 2;\n");
    QVERIFY(joined.joined);
    QCOMPARE(joined.text.trimmed(),
             QStringLiteral("CM_ BO_ 1 \"one") + kLineBreakMark + QStringLiteral("two \\\" three") + kLineBreakMark
                 + QStringLiteral("four\";\nBA_ \"X\" BO_ 1 2;"));

    // A stray quotation mark outside a comment, or a comment left open, changes nothing.
    const QString stray = QStringLiteral("BA_ \"X BO_ 1 2;\nBA_ \"Y\" BO_ 1 3;\nCM_ BO_ 1 \"open\nBA_ \"Z\" BO_ 1 4;");
    const DbcParserText kept = parserTextFor(stray);
    QVERIFY(!kept.joined);
    QCOMPARE(kept.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), stray.split(QLatin1Char('\n')));
}

void TestDbcRewrite::prefixNeverInFile()
{
    const DbcParserText prepared = parserTextFor(u"BU_: X cbx_ cbx0_\n");
    QVERIFY(prepared.renamed);
    QCOMPARE(prepared.renamePrefix, QStringLiteral("cbx1_"));
}

void TestDbcRewrite::modelHasOriginals()
{
    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(dbc.loadFile(QStringLiteral(CANBENCH_TEST_DATA "/repairs.dbc")));
    QVERIFY2(dbc.warnings().isEmpty(), qPrintable(dbc.warnings().join('\n')));
    QCOMPARE(dbc.messageCount(), 2);

    const DbcMessage& gearbox = dbc.message(0);
    QCOMPARE(gearbox.signalOrder, (QStringList{"Gear", "g", "Temp"}));
    const QCanSignalDescription g = gearbox.signalMap.value("g").description;
    QCOMPARE(g.name(), QStringLiteral("g"));
    QCOMPARE(g.receiver(), QStringLiteral("X"));
    QCOMPARE(g.comment(), QStringLiteral("Gear request,\nsecond line"));
    QCOMPARE(gearbox.signalMap.value("g").attributes.value("GenSigStartValue"), QStringLiteral("2"));
    const QCanSignalDescription temp = gearbox.signalMap.value("Temp").description;
    QCOMPARE(temp.factor(), 0.5);
    QCOMPARE(temp.offset(), -0.25);
    for (const QCanSignalDescription& signal : gearbox.description.signalDescriptions())
        QVERIFY(!signal.name().startsWith(QStringLiteral("cbx")));

    bool found = false;
    const auto tables = dbc.valueDescriptions(300, &found);
    QCOMPARE(tables.value("g").value(4294967295u), QStringLiteral("Invalid"));
    QCOMPARE(tables.value("Gear").value(1), QStringLiteral("R"));
    QCOMPARE(tables.value("Temp").value(1), QStringLiteral("One"));

    const DbcMessage& renamed = dbc.message(1);
    QCOMPARE(renamed.description.name(), QStringLiteral("2017_1"));
    QCOMPARE(renamed.description.transmitter(), QStringLiteral("X"));
    QCOMPARE(renamed.signalOrder, (QStringList{"Mux", "Value"}));
}

QTEST_GUILESS_MAIN(TestDbcRewrite)
#include "tst_dbcrewrite.moc"

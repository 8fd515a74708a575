#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("车载CAN总线调试工具"));
    window.resize(800, 800);
    window.show();
    return app.exec();
}

// Robustness sweep of the readers of outside input other than audio (InputTable.h): each reads
// its sample cut at every length, a thousand times damaged (bytes changed, repeated, removed), and
// the head of every audio fixture. Each must come back without a crash (the sanitizer build turns
// memory errors into failures) and without hanging (CTest's timeout).

#include "AudioTestSupport.h"
#include "InputTable.h"

#include <QtTest>

#include <random>

class TestInputSweep : public QObject {
    Q_OBJECT

private slots:
    void readers_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < std::size(kInputs); ++i)
            QTest::newRow(std::string(kInputs[i].name).c_str()) << int(i);
    }

    void readers() {
        QFETCH(int, index);
        const InputEntry& entry = kInputs[index];
        const std::string sample = entry.sample();
        QVERIFY(!sample.empty());
        std::size_t reads = 0;
        for (std::size_t n = 0; n <= sample.size(); ++n, ++reads)
            entry.take(sample.substr(0, n));
        std::mt19937 random(static_cast<unsigned>(index + 1));
        for (int i = 0; i < 1000; ++i, ++reads) {
            std::string damaged = sample;
            for (int k = 0; k < 1 + i % 4; ++k) {
                const std::size_t at = random() % damaged.size();
                switch (random() % 4) {
                case 0:
                    damaged[at] = static_cast<char>(random() % 2 ? '\0' : '\xFF');
                    break;
                case 1:
                    damaged.insert(at, std::string(1 + random() % 8, damaged[at]));
                    break;
                case 2:
                    damaged.erase(at, 1 + random() % 8);
                    break;
                default:
                    damaged[at] = static_cast<char>(random());
                }
                if (damaged.empty())
                    damaged = sample;
            }
            entry.take(damaged);
        }
        for (const auto& fixture : std::filesystem::directory_iterator(FixtureDir())) {
            if (!fixture.is_regular_file() || fixture.path().filename().string().starts_with("."))
                continue;
            entry.take(ReadBytes(fixture.path()).substr(0, 8192));
            ++reads;
        }
        qInfo("%s: %zu reads", std::string(entry.name).c_str(), reads);
    }
};

QTEST_GUILESS_MAIN(TestInputSweep)
#include "tst_inputsweep.moc"

// A screenshot shows the screen finished, however it got there: work spread over turns of the
// event loop (a zero-interval timer) and layout changes that each post the next are done before
// the picture is taken.
#include "shell/Shots.h"

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A label above a few rows of labels, each part reached at once or over turns of the loop.
class Column : public QWidget {
public:
    Column() {
        setFixedSize(300, 200);
        column_ = new QVBoxLayout(this);
        text_ = new QLabel(this);
        column_->addWidget(text_);
    }

    void textNow() { text_->setText(text); }

    // A letter a turn, from a timer.
    void textOverTurns() {
        auto* timer = new QTimer(this);
        timer->setInterval(0);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            text_->setText(text.left(text_->text().size() + 1));
            if (text_->text() == text) timer->stop();
        });
        timer->start();
    }

    void rowsNow() {
        for (int i = 0; i < rows; i++) addRow(i);
    }

    // A row per queued call, each moving the layout and queueing the next.
    void rowsOneAfterAnother(int i = 0) {
        if (i == rows) return;
        const auto next = [this, i] {
            addRow(i);
            rowsOneAfterAnother(i + 1);
        };
        QMetaObject::invokeMethod(this, next, Qt::QueuedConnection);
    }

private:
    static constexpr int rows = 5;
    inline static const QString text = u"every letter in its own turn"_s;

    void addRow(int i) { column_->addWidget(new QLabel(u"row %1"_s.arg(i), this)); }

    QVBoxLayout* column_;
    QLabel* text_;
};

QImage picture(QWidget& view) {
    const std::optional<QByteArray> png = Shots::capture(view);
    return png ? QImage::fromData(*png, "PNG") : QImage();
}

} // namespace

TEST(Capture, WaitsForSpreadOutWorkAndForLayoutsThatPostTheirNext) {
    Column done;
    done.textNow();
    done.rowsNow();
    const QImage expected = picture(done);
    ASSERT_FALSE(expected.isNull());

    Column text;
    text.textOverTurns();
    text.rowsNow();
    EXPECT_EQ(picture(text), expected) << "the text spread over turns";

    Column rows;
    rows.textNow();
    rows.rowsOneAfterAnother();
    EXPECT_EQ(picture(rows), expected) << "rows added one queued call after another";
}

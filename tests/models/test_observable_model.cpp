// The one rule every model rests on: changed() fires exactly when a published value differs.
#include "models/ObservableModel.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

class Probe : public ObservableModel {
public:
    void setTitle(QString value) { assign(title_, std::move(value)); }
    void setChosen(std::optional<int> value) { assign(chosen_, value); }

    QString title_;
    std::optional<int> chosen_;
};

} // namespace

TEST(ObservableModel, AnnouncesOnlyRealChanges) {
    Probe model;
    int announced = 0;
    QObject::connect(&model, &ObservableModel::changed, [&] {
        ++announced;
        EXPECT_EQ(model.title_, u"a"_s); // the new value is in place when it fires
    });
    model.setTitle(u"a"_s);
    EXPECT_EQ(announced, 1);
    model.setTitle(u"a"_s);
    EXPECT_EQ(announced, 1);

    model.setChosen(std::nullopt); // already none
    EXPECT_EQ(announced, 1);
    model.setChosen(0); // none to a value, even a zero one, is a change
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(model.chosen_, 0);
}

#pragma once

#include "Model/AppModelTestSupport.h"
#include "Platform/AppLanguage.h"

#include <QTest>
#include <gtest/gtest.h>

// A settings form over a fresh model, shown at the settings window's form width, as the tests
// of each tab drive it.
template <class Section>
struct ShownSettingsSection {
    explicit ShownSettingsSection(AppModelTestSupport::Harness& h,
                                  AppLanguage language = AppLanguage::english)
        : model(h.make())
        , form(model, language) {
        form.resize(428, form.sizeHint().height());
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    AppModel& model;
    Section form;
};

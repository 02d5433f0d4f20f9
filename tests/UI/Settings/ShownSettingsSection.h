#pragma once

#include "Model/AppModelTestSupport.h"
#include "Platform/AppLanguage.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/DiagnosticsSettingsSection.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

// What a section is made over by default, from the model that owns it; a section not named
// here takes the model.
inline DiagnosticsSettingsSection::Services sectionServices(AppModel& model,
                                                            const DiagnosticsSettingsSection*) {
    return {model.settings(), model.dawInput(), model.timelineEditor(), model.mainWindow()};
}
inline AppModel& sectionServices(AppModel& model, const void*) {
    return model;
}

// A settings form over a fresh model, shown at the settings window's form width, as the tests
// of each tab drive it. The form is made over the whole model, or by `make` from the parts of
// the model it drives.
template <class Section>
struct ShownSettingsSection {
    explicit ShownSettingsSection(AppModelTestSupport::Harness& h,
                                  AppLanguage language = AppLanguage::english)
        : ShownSettingsSection(h, language, [](AppModel& model, AppLanguage formLanguage) {
            return Section(sectionServices(model, static_cast<const Section*>(nullptr)),
                           formLanguage);
        }) {}
    template <class Make>
    ShownSettingsSection(AppModelTestSupport::Harness& h, AppLanguage language, Make make)
        : model(h.make())
        , form(make(model, language)) {
        form.resize(428, form.sizeHint().height());
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    AppModel& model;
    Section form;
};

// Moves a slider as a drag would: the position is set and reported.
inline void drag(SteppedSlider* slider, double value) {
    slider->setValue(
        static_cast<int>(std::lround((value - slider->minimumValue()) / slider->step())));
}

/*
 * Runs each shared Base64 case through the bare decoder and through both object readers, which
 * must agree on what is acceptable. A case without bytes marks a text that has to be refused.
 */
#include "Platform/JsonFields.h"

#include "Platform/JsonDecodeError.h"
#include "support/Base64Cases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(JsonFieldsTest, Base64ReadsOnlyWhatTheEncoderWrites) {
    for (const Base64Cases::Case& c : Base64Cases::all()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonFields::decodeBase64(c.text), c.bytes);
        const nlohmann::json object = {{"data", c.text}};
        if (c.bytes) {
            EXPECT_EQ(JsonFields::required<QByteArray>(object, "data"), *c.bytes);
            EXPECT_EQ(JsonFields::optional<QByteArray>(object, "data"), c.bytes);
            // What is read is exactly what is written back.
            EXPECT_EQ(JsonFields::base64(*c.bytes), nlohmann::json(c.text));
        } else {
            // The bare decoder reports a refusal as an empty optional, but both readers throw: a
            // malformed field that is present does not count as absent.
            EXPECT_THROW(JsonFields::required<QByteArray>(object, "data"), JsonDecodeError);
            EXPECT_THROW(JsonFields::optional<QByteArray>(object, "data"), JsonDecodeError);
        }
    }
}

} // namespace

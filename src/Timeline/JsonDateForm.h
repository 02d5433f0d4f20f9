#pragma once

// How a timeline document writes its dates. Project and recovery files use ISO 8601 text in
// UTC with whole seconds; the copy kept in user defaults uses a number of seconds since
// 2001-01-01T00:00:00Z, the form that store has always held.
enum class JsonDateForm { iso8601, secondsSince2001 };

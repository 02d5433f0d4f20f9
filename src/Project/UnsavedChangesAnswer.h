#pragma once

// The user's answer before unsaved changes would be lost to a new or opened project.
enum class UnsavedChangesAnswer { save, discard, cancel };

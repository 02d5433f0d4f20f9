#include "UI/HelpNSWindow.h"

#include "UI/Help/HelpNSWindow.h"

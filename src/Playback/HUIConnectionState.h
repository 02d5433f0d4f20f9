#pragma once

// What the HUI status light shows: connected while the DAW's time display is
// seen and its packets keep coming.
enum class HUIConnectionState { connected, disconnected };

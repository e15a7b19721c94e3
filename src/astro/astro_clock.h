#pragma once
// The one place the astronomy calculations read "now" from. Every sky
// calculation, the Julian date of now and the local zone name go through
// Astro_Clock_Now, so a test can fix the moment it calculates for.

#include <ctime>

namespace Korvinex {

// Seconds since the epoch (UTC): the system clock, or the fixed moment last
// given to Set_Astro_Clock. Safe to call from any thread.
std::time_t Astro_Clock_Now();

// Fixes the moment Astro_Clock_Now answers until Use_System_Clock is called.
void Set_Astro_Clock(std::time_t fixed);
void Use_System_Clock();

}  // namespace Korvinex

// Sample data of vekg-demo (values in demo_data.cpp, written by make_demo_data.py).
#ifndef VEKG_DEMO_DATA_H
#define VEKG_DEMO_DATA_H

#include <cstdint>

// A week of hourly DSL statistics, newest hour first; rates in kbit/s.
extern const int32_t kDemoWeekTime; // start of the newest hour, seconds since the epoch
extern const int32_t kDemoDownRate1[168];
extern const int32_t kDemoDownRate2[168];
extern const int32_t kDemoDownRefRate[168];
extern const int32_t kDemoDownFillRate[168];
extern const uint32_t kDemoDownBer[168];
extern const int32_t kDemoUpRate1[168];
extern const int32_t kDemoUpRate2[168];
extern const int32_t kDemoUpRefRate[168];
extern const int32_t kDemoUpFillRate[168];
extern const uint32_t kDemoUpBer[168];
// Times of the line's events, newest first.
extern const int32_t kDemoEventTimes[];
extern const int32_t kDemoEventCount;

// Power in watts every 15 minutes over 24 hours, newest first.
extern const int32_t kDemoDayPower[96];
// Energy in watt-hours per day over 30 days, newest first.
extern const int32_t kDemoMonthEnergy[30];
// Outdoor temperature in tenths of a degree every 15 minutes over 24 hours, newest first.
extern const int32_t kDemoTemperature[96];
// 400 powerline (transmit, receive) rate pairs in Mbit/s.
extern const uint16_t kDemoLinkTx[400];
extern const uint16_t kDemoLinkRx[400];

#endif

#pragma once

#include <cstdint>

#include "player/SkellanString.h"

// Calendar arithmetic and the method table of the first-generation Date, on time values in
// milliseconds since 1970 UTC (NaN for an invalid date).
namespace player {

class DateTimeSource;

double yearFromTime(double t);
int monthFromTime(double t);
int dateFromTime(double t);
double makeTime(double hours, double minutes, double seconds, double milliseconds);
double makeDay(double year, double month, double date);
// Up to seven values: year, month, date, hours, minutes, seconds, ms; absent ones default to
// month 0, date 1 and 0. A year from 0 to 99 means 1900 + year.
double makeDateFromArgs(const double* values, int count);
double timeClip(double t);
double localTime(double t, const DateTimeSource& zone);
double utcFromLocal(double local, const DateTimeSource& zone);
double timezoneOffsetMinutes(double t, const DateTimeSource& zone);

// Kinds: 0 "y-mm-dd-hh-mm-ss", 1 "y-mm-dd", 2 "hh:mm:ss" (all UTC), 3 the local text such as
// "Thu Jan 1 01:00:00 GMT+0100 1970"; 4 and above produce nothing.
void formatDate(SkellanString& out, int kind, double t, const DateTimeSource& zone);

// What a Date method call answers.
struct DateResult {
    enum Kind { kNone, kNumber, kText };
    Kind kind = kNone;
    double number = 0;
    SkellanString text;
};

// The Date constructor (method id 256 called with new): the time value a new Date holds.
double constructDateTime(const double* arguments, int argumentCount, int contentVersion, const DateTimeSource& zone);

// Every method id other than the constructor, on the receiver's stored time value (ids below
// 128 work on local time, the same id plus 128 on UTC; 256 called as a function and 257, the
// UTC function, ignore the receiver). Up to seven arguments count.
DateResult callDateMethod(int methodId, double& storedTime, const double* arguments, int argumentCount,
                          int contentVersion, const DateTimeSource& zone);

}  // namespace player

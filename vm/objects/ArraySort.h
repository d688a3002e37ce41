#pragma once

#include "vm/core/Atom.h"
#include "vm/core/AtomList.h"

#include "gc/GC.h"

#include <cstdint>

namespace vm {

class ArrayObject;
class FunctionObject;
class MethodEnv;
class String;
class Toplevel;
class VMCore;
class VMObject;
struct Multiname;

// One sort or sortOn call: reads the receiver's elements once, sorts 32-bit
// indexes into them with an explicit-stack quicksort and writes the elements
// back (or answers the index order). The receiver is untouched until the
// write-back, so an exception from a comparator leaves it as it was.
class ArraySort {
public:
    enum Option : int32_t {
        kCaseInsensitive = 1,
        kDescending = 2,
        kUniqueSort = 4,
        kReturnIndexedArray = 8,
        kNumeric = 16,
    };
    enum class Result { Receiver, UniqueFailure, IndexArray };

    struct Field {
        String* name;
        int32_t options;
    };

    static constexpr uint32_t kMaxLength = 1u << 28;
    static constexpr uint32_t kInlineIndexes = 1000;

    // sort: compareFunction may be null. sortOn: the fields (toplevel needed
    // to read them); fieldCount 1 sorts the elements by that field.
    ArraySort(VMCore* core, Toplevel* toplevel, VMObject* receiver, int32_t options, VMObject* compareFunction);
    ArraySort(VMCore* core, Toplevel* toplevel, VMObject* receiver, int32_t options, const Field* fields,
              int32_t fieldCount);
    ~ArraySort();
    ArraySort(const ArraySort&) = delete;
    ArraySort& operator=(const ArraySort&) = delete;

    Result result() const { return result_; }
    // For Result::IndexArray: the former indexes in sorted order.
    uint32_t count() const { return count_; }
    uint32_t indexAt(uint32_t position) const { return index_[position]; }

    // The comparators, exposed for their tests: negative, 0 or positive.
    static int32_t compareStrings(VMCore* core, Atom a, Atom b, bool caseInsensitive);
    static int32_t compareNumbers(VMCore* core, Atom a, Atom b, bool newerForm);
    static int32_t compareNumberValues(double a, double b);

private:
    enum class Comparator { String, CaseInsensitive, Numeric, User, Fields };

    void run();
    void fill();
    // Sorts positions 0 to hi with the chosen comparator, each one its own instance of quickSort.
    void sortPositions(uint32_t hi);
    // compare(p, q) compares the values at positions p and q of the index array; exchange(p, q)
    // swaps those positions, and with them any table kept in position order.
    template <typename Compare, typename Exchange>
    void quickSort(uint32_t lo, uint32_t hi, Compare compare, Exchange exchange);
    template <typename Compare>
    void quickSort(uint32_t lo, uint32_t hi, Compare compare);
    // A position comparator from a value comparator, with the descending swap.
    template <typename CompareValues>
    auto byValues(CompareValues compareValues);
    bool sortNumberKeys(uint32_t hi);
    bool sortTextKeys(uint32_t hi);
    template <typename Key>
    Key* pushKeys();
    int32_t compare(uint32_t p, uint32_t q);
    int32_t compareValues(Atom a, Atom b);
    int32_t compareUser(Atom a, Atom b);
    static int32_t userResultSign(double result, bool newerForm);
    void prepareDirectCall();
    int32_t compareFields(Atom a, Atom b);
    Atom fieldValue(Atom object, int32_t field);
    bool hasField(Atom object, int32_t field);
    void swap(uint32_t p, uint32_t q)
    {
        uint32_t t = index_[p];
        index_[p] = index_[q];
        index_[q] = t;
    }
    Comparator chooseComparator(int32_t options) const;

    VMCore* core_;
    Toplevel* toplevel_;
    VMObject* receiver_;
    // The receiver when it is an Array, whose dense elements are read and written in place.
    ArrayObject* array_ = nullptr;
    int32_t options_;
    Comparator comparator_ = Comparator::String;
    bool descending_ = false;
    bool newerNumeric_ = false;
    bool newerUserResult_ = false;
    VMObject* compareFunction_ = nullptr;
    // A compare function whose body takes and answers Numbers is called directly with number values.
    enum class DirectCall { Unknown, Available, Unavailable };
    DirectCall directCall_ = DirectCall::Unknown;
    double (*directBody_)(uint64_t, double, double, MethodEnv*) = nullptr;
    uint64_t directReceiver_ = 0;
    MethodEnv* directEnv_ = nullptr;
    FunctionObject* runtimeFunction_ = nullptr;
    bool sortOn_ = false;
    bool oneField_ = false;
    const Field* fields_ = nullptr;
    int32_t fieldCount_ = 0;
    Multiname* names_ = nullptr;

    uint32_t count_ = 0;
    uint32_t* index_ = nullptr;
    uint32_t inlineIndex_[kInlineIndexes];
    gc::GC::ScratchMark scratch_ {};
    bool usesScratch_ = false;
    AtomList values_;
    AtomList elements_;
    Result result_ = Result::Receiver;
};

} // namespace vm

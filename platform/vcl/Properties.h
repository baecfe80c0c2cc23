// SPDX-License-Identifier: MIT
// The properties a form description may set on a class, by name. Each class lists its own
// in a table that names its parent class's table, which answers for the rest, so a
// property is one entry in the class that has it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/PropertyValue.h"

class TForm;

// The published method of Root that Value names, for an event. Throws EPropertyError.
TNotifyEvent PublishedMethod(TForm& Root, const TValue& Value);

template <typename Target>
class TPropertyTable {
 public:
  explicit TPropertyTable(const TPropertyTable* Inherited = nullptr) : Inherited_(Inherited) {}

  // Read converts the description's value for Write, a setter of class C.
  template <typename C, typename V, typename A>
  TPropertyTable& Property(std::string Name, V (*Read)(const TValue&), void (C::*Write)(A)) {
    return Add(std::move(Name), [Read, Write](Target& target, const TValue& value, TForm&) {
      (static_cast<C&>(target).*Write)(Read(value));
    });
  }

  // A member of a plain structure, such as a font.
  template <typename V, typename M>
  TPropertyTable& Field(std::string Name, V (*Read)(const TValue&), M Target::* Member) {
    return Add(std::move(Name), [Read, Member](Target& target, const TValue& value, TForm&) {
      target.*Member = Read(value);
    });
  }

  // An event, bound to the method of the form being read that the value names.
  template <typename C>
  TPropertyTable& Event(std::string Name, TNotifyEvent C::* Member) {
    return Add(std::move(Name), [Member](Target& target, const TValue& value, TForm& root) {
      static_cast<C&>(target).*Member = PublishedMethod(root, value);
    });
  }

  // A property descriptions carry that nothing here uses: its value must still be one Read
  // accepts, so a description this reader takes is one the platform's reader takes too.
  template <typename V>
  TPropertyTable& Ignored(std::string Name, V (*Read)(const TValue&)) {
    return Add(std::move(Name),
               [Read](Target&, const TValue& value, TForm&) { static_cast<void>(Read(value)); });
  }

  // An object held by value, set part by part: "Font.Height" changes the height in a copy
  // of what Get returns and hands the copy to Write, so the class sees each change whole.
  template <typename C, typename O>
  TPropertyTable& Object(const std::string& Name, const O& (C::*Get)() const,
                         void (C::*Write)(const O&), const TPropertyTable<O>& Parts) {
    for (const auto& part : Parts.Entries_) {
      Add(Name + "." + part.Name,
          [Get, Write, setPart = part.Set](Target& target, const TValue& value, TForm& root) {
            C& owner = static_cast<C&>(target);
            O changed = (owner.*Get)();
            setPart(changed, value, root);
            (owner.*Write)(changed);
          });
    }
    return *this;
  }

  // Throws EPropertyError when neither this table nor one it inherits has the property.
  void Set(Target& Instance, const std::string& Name, const TValue& Value, TForm& Root) const {
    for (const TPropertyTable* table = this; table != nullptr; table = table->Inherited_) {
      for (const Entry& entry : table->Entries_) {
        if (entry.Name == Name) return entry.Set(Instance, Value, Root);
      }
    }
    throw EPropertyError("the property does not exist");
  }

 private:
  template <typename>
  friend class TPropertyTable;

  using Setter = std::function<void(Target&, const TValue&, TForm&)>;
  struct Entry {
    std::string Name;
    Setter Set;
  };

  TPropertyTable& Add(std::string Name, Setter Write) {
    Entries_.push_back({std::move(Name), std::move(Write)});
    return *this;
  }

  const TPropertyTable* Inherited_;
  std::vector<Entry> Entries_;
};

"use client";

// A plain multi-line text field with the interface's styling.
import { memo, type TextareaHTMLAttributes } from "react";

// Drawn again only when its attributes change: not for a key typed into another field.
export const TextArea = memo(function TextArea({
  className,
  ...attributes
}: TextareaHTMLAttributes<HTMLTextAreaElement>) {
  return <textarea className={`text-area${className ? ` ${className}` : ""}`} {...attributes} />;
});

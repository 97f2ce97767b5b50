"use client";

// A plain multi-line text field with the interface's styling.
import type { TextareaHTMLAttributes } from "react";

export function TextArea({ className, ...attributes }: TextareaHTMLAttributes<HTMLTextAreaElement>) {
  return <textarea className={`text-area${className ? ` ${className}` : ""}`} {...attributes} />;
}
